// Pictures, destinations and sizes the export refuses: each fails with its code and leaves
// nothing behind.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "caller_streams.h"
#include "export_fixture.h"
#include "rawmill/rawmill.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"
#include "support/sanitizers.h"

namespace rawmill::testing {
namespace {

// ---- malformed pictures ----

TEST_F(ExportTest, PlanesTheStagesCannotDevelopAreRefused) {
    struct Case {
        const char* name;
        uint16_t width, height;
        uint16_t left, top, windowWidth, windowHeight;
    };
    // The sizes sit right at the limits. 46 is the largest even number below 48, so those sensors
    // are not refused for being odd, and the 65-wide sensor has a window of 64 that fits inside
    // it. A window of 57 from 8 ends at 65, one past the edge.
    const Case cases[] = {
        {"sensor narrower than 48", 46, 64, 0, 0, 46, 64},
        {"sensor lower than 48", 64, 46, 0, 0, 64, 46},
        {"odd sensor width", 65, 64, 0, 0, 64, 64},
        {"window narrower than 12", 64, 64, 10, 0, 11, 64},
        {"window lower than 12", 64, 64, 0, 10, 64, 11},
        {"window past the right edge", 64, 64, 8, 0, 57, 64},
        {"window past the bottom", 64, 64, 0, 8, 64, 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureProperties p =
            developable(c.width, c.height, c.left, c.top, c.windowWidth, c.windowHeight);
        // The mosaic has the size that the properties declare, so the picture data is not short.
        // Both modes read the same source, so the second development starts after the first was
        // refused.
        CallerSource source(containerOf(rawwriter::flatField(c.width, c.height, 800), p));
        for (uint32_t mode : {DEVELOP_FULL, DEVELOP_THUMBNAIL}) {
            CallerDestination destination;
            EXPECT_EQ(develop(source, mode, OUTPUT_RGB8, nullptr, destination), RESULT_BAD_FORMAT);
            EXPECT_TRUE(destination.rows.empty());
        }
    }
}

TEST_F(ExportTest, TruncatedContainersFailWithoutLeavingFiles) {
    const std::vector<uint8_t> whole = flatContainer();
    // Nothing at all, a cut near the start, one in the middle and one three bytes before the end.
    // The braces give every entry the type `size_t`, which the list needs.
    for (size_t keep : {size_t{0}, size_t{20}, whole.size() / 2, whole.size() - 3}) {
        SCOPED_TRACE(keep);
        CallerSource source(std::vector<uint8_t>(whole.begin(), whole.begin() + long(keep)));
        CallerDestination destination;
        // No particular code is required, as the cuts fall in different parts of the container.
        EXPECT_NE(develop(source, DEVELOP_SMALL, OUTPUT_RGB8, nullptr, destination), RESULT_OK);
        EXPECT_TRUE(destination.rows.empty());
    }
}

// ---- what a destination refuses, and sizes the file cannot back ----

// A destination whose write or close fails as a full disk makes it fail.
struct FailingDestination : CallerDestination {
    int failingWrite = -1;  // index of the write that fails
    int32_t writeCode = 0;  // its result; 0 takes fewer bytes without a reason
    int32_t closeCode = 0;
    int writes = 0;

    // Replaces two callbacks of the base's stream. The lambdas capture nothing, so they can serve
    // as plain function pointers and reach the object through `c`.
    FailingDestination() {
        stream.write = [](void* c, const void* buffer, uint32_t* count, int32_t* result) {
            // `c` holds a pointer to the base part, so it must be cast back to that type before
            // the step down to the derived one.
            auto* d = static_cast<FailingDestination*>(static_cast<CallerDestination*>(c));
            *result = 0;
            // Compares the index of this write and then counts it. With `failingWrite` at -1 no
            // write matches, because the count starts at 0. A failing write also halves the count,
            // so only that half is stored in `rows`.
            if (d->writes++ == d->failingWrite) {
                *result = d->writeCode;
                *count /= 2;
            }
            const auto* b = static_cast<const uint8_t*>(buffer);
            d->rows.emplace_back(b, b + *count);
        };
        stream.close = [](void* c, int32_t* result) {
            auto* d = static_cast<FailingDestination*>(static_cast<CallerDestination*>(c));
            // Counted even when the close reports a failure.
            ++d->closes;
            *result = d->closeCode;
        };
    }
};

TEST_F(ExportTest, ThumbnailWriteAndCloseFailuresAreReturned) {
    struct Case {
        const char* name;
        int failingWrite;
        int32_t writeCode;
        int32_t closeCode;
        int32_t expected;
    };
    // Stands for a code of the destination's own, which the export must hand back unchanged.
    constexpr int32_t kDiskFull = 0x7E00001C;
    // Indices 0, 85 and 119 are the first, a middle and the last of the thumbnail's 120 lines. The
    // cut line reports result 0, so the export can notice it only by comparing the count, and
    // answers with its own code.
    const Case cases[] = {
        {"the first line fails", 0, kDiskFull, 0, kDiskFull},
        {"a middle line fails", 85, kDiskFull, 0, kDiskFull},
        {"a line is cut without a reason", 119, 0, 0, RESULT_FILE_WRITE},
        {"the close fails", -1, 0, kDiskFull, kDiskFull},
    };
    CallerSource source(flatContainer());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingDestination destination;
        destination.failingWrite = c.failingWrite;
        destination.writeCode = c.writeCode;
        destination.closeCode = c.closeCode;
        EXPECT_EQ(develop(source, DEVELOP_THUMBNAIL, OUTPUT_RGB8, nullptr, destination),
                  c.expected);
        if (c.failingWrite >= 0) {
            // The failing write is included: a failure at index 85 means 86 writes.
            EXPECT_EQ(destination.writes, c.failingWrite + 1) << "no line after the failure";
        }
    }
}

// A container declaring a sensor of `width` x `height` that holds the data of a 48 x 48 one.
std::vector<uint8_t> overstatedContainer(uint16_t width, uint16_t height) {
    // The properties alone carry the false size; the container stays small however large the
    // sensor claims to be.
    return containerOf(rawwriter::flatField(48, 48, 900), developable(width, height));
}

TEST_F(ExportTest, PlanesTheFileCannotBackAreRefusedBeforeAnyReservation) {
    struct Case {
        uint16_t width, height;
        int32_t expected;
    };
    // The heights 32770 and 32766 lie on either side of the limit at a width of 32768: doubled,
    // the planes come to 2147614720 and 2147352576, against an INT32_MAX of 2147483647.
    const Case cases[] = {
        // 2 x W x H beyond INT32_MAX: no work buffer can address it.
        {32768, 32770, RESULT_BAD_FORMAT},
        {65534, 65534, RESULT_BAD_FORMAT},
        // Addressable, but the file is far too short for it.
        {32768, 32766, RESULT_BAD_DATA},
        {40000, 26000, RESULT_BAD_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        CallerSource source(overstatedContainer(c.width, c.height));
        CallerDestination destination;
        EXPECT_EQ(develop(source, DEVELOP_FULL, OUTPUT_RGB8, nullptr, destination), c.expected);
        EXPECT_TRUE(destination.rows.empty());
    }
}

TEST_F(ExportTest, ShortFilesAreUndecodableNotOutOfMemoryUnderAMemoryLimit) {
    if (kShadowMemorySanitizer) {
        GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
    }
    // The low bits alone (W x H / 4 bytes) would not fit under the limit.
    const std::vector<uint8_t> container = overstatedContainer(40000, 26000);
    // A child process takes the limit, so that the test program and its later tests keep their
    // address space. The container is built before the fork and is not subject to the limit.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // 192 MiB is 201326592 bytes, while the low bits of 40000 x 26000 would need 260000000.
        // Reserving them before checking the file's length would thus end in `RESULT_NO_MEMORY`.
        const rlimit limit{192u << 20, 192u << 20};
        setrlimit(RLIMIT_AS, &limit);
        CallerSource source(container);
        CallerDestination destination;
        const int32_t result = develop(source, DEVELOP_FULL, OUTPUT_RGB8, nullptr, destination);
        // `_exit` leaves without running destructors, exit handlers or the rest of the test
        // program in the child. Its status is the only answer the parent gets.
        _exit(result == RESULT_BAD_DATA ? 0 : result == RESULT_NO_MEMORY ? 3 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status has meaning only after a normal exit; a child ended by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: out of memory, 1: another result";
}

}  // namespace
}  // namespace rawmill::testing
