// A development whose plane lives in a temporary file is failed at every step that can fail: each
// open, seek, read and write of the file, each allocation, each progress report and the status
// query. Whatever the step, the call ends with a code, no "_dv" file remains and no block leaks.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "buffers/block_allocator.h"
#include "entry/develop_entry.h"
#include "fuzz/fuzz_entries.h"
#include "rawdev/input/sensor_streams.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace {

// Which system call on a temporary file fails, and at which of its calls (1-based).
enum class FileCall { Open, Seek, Read, Write };

struct FileFault {
    bool armed = false;
    FileCall call = FileCall::Open;
    int target = 0;
    int seen = 0;
    bool fired = false;
};
FileFault gFault;

bool isTemporaryPath(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return std::strncmp(slash != nullptr ? slash + 1 : path, "_dv", 3) == 0;
}

bool isTemporaryFile(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[512];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) {
        return false;
    }
    path[n] = '\0';
    return isTemporaryPath(path);
}

// True when this call is the one to fail.
bool failsNow(FileCall call, bool onTemporaryFile) {
    if (!gFault.armed || gFault.call != call || !onTemporaryFile) {
        return false;
    }
    if (++gFault.seen != gFault.target) {
        return false;
    }
    gFault.fired = true;
    errno = EIO;
    return true;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// The library reaches files through these; the test program's own definitions come first, so a
// chosen call on a temporary file can fail while every other call goes through untouched.
extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (failsNow(FileCall::Open, isTemporaryPath(path))) {
        errno = EACCES;
        return -1;
    }
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

off_t lseek(int fd, off_t offset, int whence) {
    if (failsNow(FileCall::Seek, gFault.armed && isTemporaryFile(fd))) {
        return -1;
    }
    static const auto real = next<off_t (*)(int, off_t, int)>("lseek");
    return real(fd, offset, whence);
}

ssize_t read(int fd, void* buffer, size_t count) {
    if (failsNow(FileCall::Read, gFault.armed && isTemporaryFile(fd))) {
        return -1;
    }
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    return real(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    if (failsNow(FileCall::Write, gFault.armed && isTemporaryFile(fd))) {
        return -1;
    }
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, buffer, count);
}

}  // extern "C"

namespace rawmill {
namespace {

using testing::ByteStream;

// The plane's trial allocation asks for more than this, so the plane goes to a temporary file;
// `allowed` counts down the allocations still granted (negative: all).
struct AllocationLimit {
    static inline int allowed = -1;
    static inline int made = 0;
    static bool permit(size_t size) {
        if (size > kPlaneMemoryReserve) {
            return false;
        }
        ++made;
        return allowed < 0 || allowed-- > 0;
    }
};

struct Outcome {
    int32_t result;
    int progressCalls;
};

class TemporaryFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const rawwriter::Mosaic mosaic = rawwriter::colourPatches(96, 72);
        file_ = rawwriter::buildContainer(mosaic, rawwriter::defaultProperties(96, 72));
        previousHook_ = setAllocationHook(&AllocationLimit::permit);
    }
    void TearDown() override {
        setAllocationHook(previousHook_);
        gFault = {};
    }

    // One development; every check of a clean ending is made here.
    Outcome develop(uint32_t mode, int stopAtProgress = -1, StatusQuery query = nullptr) {
        const size_t blocksBefore = liveBlockCount();
        ByteStream source(file_);
        fuzz::CountingSink sink(true, stopAtProgress);
        DevelopParams params{};
        const int32_t r =
            Pixora_DevelopV27(source.get(), mode, 0, OUTPUT_RGB8, &params, &sink.stream, query, 0);
        const bool wasArmed = gFault.armed;
        gFault.armed = false;
        EXPECT_TRUE(fuzz::temporaryFiles(folder_.path()).empty()) << "result " << r;
        EXPECT_EQ(liveBlockCount(), blocksBefore) << "result " << r;
        gFault.armed = wasArmed;
        return {r, sink.progressCalls};
    }

    static constexpr uint32_t kModes[] = {DEVELOP_FULL, DEVELOP_QUICK, DEVELOP_SMALL,
                                          DEVELOP_THUMBNAIL};

  private:
    fuzz::PrivateTemporaryFolder folder_;
    AllocationHook previousHook_ = nullptr;

  protected:
    std::vector<uint8_t> file_;
};

// Calls to try out of `total`: the first few, the last, and an even spread between.
std::vector<int> callsToFail(int total) {
    std::vector<int> calls;
    const int stride = std::max(1, total / 24);
    for (int k = 1; k <= total; k += (k < 8 ? 1 : stride)) {
        calls.push_back(k);
    }
    if (total > 0 && calls.back() != total) {
        calls.push_back(total);
    }
    return calls;
}

TEST_F(TemporaryFilesTest, CleanDevelopmentUsesATemporaryPlane) {
    for (uint32_t mode : kModes) {
        gFault = {true, FileCall::Write, -1};
        EXPECT_EQ(develop(mode).result, RESULT_OK) << mode;
        // The plane really went to a file, so the failures below reach it.
        EXPECT_GT(gFault.seen, 0) << mode;
    }
}

TEST_F(TemporaryFilesTest, FailingFileCallEndsCleanly) {
    struct Case {
        FileCall call;
        const char* name;
        bool mayRecover;  // a failed open is retried once as a plain open of the existing file
    };
    const Case cases[] = {{FileCall::Open, "open", true},
                          {FileCall::Seek, "seek", false},
                          {FileCall::Read, "read", false},
                          {FileCall::Write, "write", false}};
    for (const Case& c : cases) {
        for (uint32_t mode : kModes) {
            gFault = {true, c.call, -1};
            ASSERT_EQ(develop(mode).result, RESULT_OK);
            const int total = gFault.seen;
            ASSERT_GT(total, 0) << c.name << " never reached the file in mode " << mode;
            for (int k : callsToFail(total)) {
                SCOPED_TRACE(std::string(c.name) + " call " + std::to_string(k) + " of " +
                             std::to_string(total) + " in mode " + std::to_string(mode));
                gFault = {true, c.call, k};
                const int32_t r = develop(mode).result;
                EXPECT_TRUE(gFault.fired);
                if (!c.mayRecover) {
                    EXPECT_NE(r, RESULT_OK);
                }
            }
        }
    }
}

TEST_F(TemporaryFilesTest, FailingAllocationEndsCleanly) {
    for (uint32_t mode : kModes) {
        AllocationLimit::made = 0;
        AllocationLimit::allowed = -1;
        ASSERT_EQ(develop(mode).result, RESULT_OK);
        const int total = AllocationLimit::made;
        for (int k : callsToFail(total)) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total) +
                         " in mode " + std::to_string(mode));
            AllocationLimit::allowed = k - 1;
            EXPECT_NE(develop(mode).result, RESULT_OK);
        }
        AllocationLimit::allowed = -1;
    }
}

TEST_F(TemporaryFilesTest, RefusedProgressEndsCleanlyWithTheCallersCode) {
    for (uint32_t mode : kModes) {
        const int total = develop(mode).progressCalls;
        ASSERT_GT(total, 0) << mode;
        for (int k = 0; k < total; ++k) {
            EXPECT_EQ(develop(mode, k).result, fuzz::kCallerStop)
                << "progress report " << k << " in mode " << mode;
        }
    }
}

TEST_F(TemporaryFilesTest, StatusStopEndsCleanly) {
    for (uint32_t mode : kModes) {
        EXPECT_EQ(develop(mode, -1, &fuzz::stopWithState4).result, RESULT_STOPPED) << mode;
    }
}

}  // namespace
}  // namespace rawmill
