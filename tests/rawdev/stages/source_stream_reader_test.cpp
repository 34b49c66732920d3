/*
 * Checks how a SourceStreamReader turns a stored picture of 16-bit samples into a sliding window
 * of int32 lines. The tests build a picture in a TestStore, or copy one into a WorkBuffer, hand it
 * to a reader, and compare the lines seen through lineAt with values computed from the same
 * formula. A reader's life runs from require, which widens the window, through prime, which opens
 * the store and loads a block of lines, to step, which moves down and loads further blocks as
 * needed. The store's counters and preset statuses show when the reader touches it and how
 * failures come back.
 */
#include "stages/source_stream_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "buffers/block_allocator.h"
#include "buffers/work_buffer.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"
#include "stage_test_support.h"
#include "support/line_source.h"

namespace rawmill {
namespace {

using testing::lineAt;

// An in-memory decoded-picture store that counts its calls and can fail on demand.
struct TestStore {
    std::vector<uint8_t> bytes;
    uint32_t position = 0;
    int opens = 0;
    int closes = 0;
    int reads = 0;
    // Statuses handed back by the matching callbacks, where 0 means success. A test sets them
    // before prime, because the reader does not touch the store until then.
    int32_t openStatus = 0;
    int32_t seekStatus = 0;
    int32_t readStatus = 0;
    StreamInterface stream{};

    // Wires the callbacks as captureless lambdas, which convert to plain function pointers and so
    // must find their store through the context argument. The context is this object's own
    // address, so a copied or moved store would still call back into the old one; makePlaneStore
    // therefore keeps it on the heap.
    TestStore() {
        stream.context = this;
        stream.open = [](void* c, uint32_t, int32_t* result) {
            auto* s = static_cast<TestStore*>(c);
            ++s->opens;
            *result = s->openStatus;
        };
        stream.close = [](void* c, int32_t* result) {
            ++static_cast<TestStore*>(c)->closes;
            *result = 0;
        };
        stream.seek = [](void* c, uint32_t, int32_t offset, int32_t* result) -> uint32_t {
            auto* s = static_cast<TestStore*>(c);
            *result = s->seekStatus;
            // The offset is taken as an absolute byte position and the origin argument is ignored.
            // The position moves even when the preset seek status reports a failure.
            s->position = static_cast<uint32_t>(offset);
            return s->position;
        };
        stream.read = [](void* c, void* buffer, uint32_t* count, int32_t* result) {
            auto* s = static_cast<TestStore*>(c);
            ++s->reads;
            *result = s->readStatus;
            // A failed read returns before touching the buffer, the count or the position, so the
            // caller gets nothing but the status.
            if (*result != 0) {
                return;
            }
            // Bytes left after the position, or 0 once it is at or past the end; without the test
            // the unsigned subtraction would wrap to a huge count.
            const uint32_t left = s->position < s->bytes.size()
                                      ? static_cast<uint32_t>(s->bytes.size()) - s->position
                                      : 0;
            *count = std::min(*count, left);
            // The count goes in as the bytes wanted and comes out as the bytes delivered. A short
            // read still reports success, which ShortStoreLeavesTheUndeliveredLinesZero relies on.
            std::memcpy(buffer, s->bytes.data() + s->position, *count);
            s->position += *count;
        };
    }
};

// Plane whose sample (line, x) is line * 150 + x: every line distinct up to 436 lines.
int32_t sampleAt(int32_t line, int32_t x) {
    return line * 150 + x;
}

// Serialises the plane line by line with the low byte of each sample first, so a line takes width
// * 2 bytes. Sample (2, 3) is 303, or 0x012F, and is stored as 2F 01. Values must stay below 65536
// or the cast to uint16_t would no longer agree with sampleAt.
std::unique_ptr<TestStore> makePlaneStore(int32_t width, int32_t height) {
    auto store = std::make_unique<TestStore>();
    for (int32_t line = 0; line < height; ++line) {
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t v = static_cast<uint16_t>(sampleAt(line, x));
            store->bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            store->bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return store;
}

std::vector<int32_t> expectedLine(int32_t line, int32_t width, int32_t height) {
    const int32_t nearest = std::clamp(line, 0, height - 1);
    std::vector<int32_t> out(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) {
        out[static_cast<size_t>(x)] = sampleAt(nearest, x);
    }
    return out;
}

// The assembled pipeline asks the reader for a 23-line window (history 22).
constexpr int32_t kWindowHistory = 22;

TEST(SourceStreamReaderTest, FirstWindowRepeatsTheFirstLineAboveThePicture) {
    const int32_t width = 8;
    const int32_t height = 40;
    auto store = makePlaneStore(width, height);
    SourceStreamReader reader("Source Stream Reader", &store->stream, width, height, 0, height - 1);
    EXPECT_EQ(reader.kind(), kind::kSourceStreamReader);
    EXPECT_EQ(reader.require(kWindowHistory), RESULT_OK);
    ASSERT_EQ(reader.prime(5), RESULT_OK);
    EXPECT_EQ(reader.blockStart(), -6);
    for (int32_t o = -11; o <= 11; ++o) {
        EXPECT_EQ(lineAt(reader, o), expectedLine(5 + o, width, height)) << "offset " << o;
    }
    // Lines -6..-1 are copies of line 0.
    EXPECT_EQ(lineAt(reader, -11), lineAt(reader, -5));
}

// Walks whole pictures one line at a time and checks the full window at each stop, so a wrong line
// just before or after a block change cannot slip through.
TEST(SourceStreamReaderTest, StepsToTheLastLineWithEdgeCopiesAndNoZeroLines) {
    // Heights where the second block is loaded before (250) or after (30: never) the window
    // reaches the bottom; either way lines past the last one are copies of it.
    for (const int32_t height : {30, 250, 400}) {
        const int32_t width = 6;
        auto store = makePlaneStore(width, height);
        SourceStreamReader reader("Source Stream Reader", &store->stream, width, height, 0,
                                  height - 1);
        EXPECT_EQ(reader.require(kWindowHistory), RESULT_OK);
        ASSERT_EQ(reader.prime(0), RESULT_OK);
        std::vector<int32_t> blockStarts{reader.blockStart()};
        for (int32_t line = 1; line < height; ++line) {
            ASSERT_EQ(reader.step(line), RESULT_OK);
            ASSERT_EQ(reader.currentLine(), line);
            if (reader.blockStart() != blockStarts.back()) {
                blockStarts.push_back(reader.blockStart());
            }
            for (int32_t o = -11; o <= 11; ++o) {
                ASSERT_EQ(lineAt(reader, o), expectedLine(line + o, width, height))
                    << "height " << height << " line " << line << " offset " << o;
            }
        }
        // A new block starts at the window's first line once the window passes the block: 178
        // lines apart with a 23-line window. The store is read once per block.
        for (size_t i = 1; i < blockStarts.size(); ++i) {
            EXPECT_EQ(blockStarts[i] - blockStarts[i - 1], 178);
        }
        EXPECT_EQ(blockStarts.front(), -11);
        // Copies of edge lines must not cost extra reads: even a block that begins above the
        // picture or ends below it is filled with one read call.
        EXPECT_EQ(store->reads, static_cast<int>(blockStarts.size()));
        EXPECT_EQ(store->opens, 1);
    }
}

TEST(SourceStreamReaderTest, ReadsAMemoryWorkBuffer) {
    const int32_t width = 10;
    const int32_t height = 230;
    const auto reference = makePlaneStore(width, height);
    WorkBuffer* buffer =
        createMemoryBuffer(static_cast<uint32_t>(reference->bytes.size()), PROGRESS_NONE, nullptr);
    ASSERT_NE(buffer, nullptr);
    // The reader lives in an inner scope so that it is destroyed before the buffer it reads from
    // is released.
    std::memcpy(bufferData(buffer), reference->bytes.data(), reference->bytes.size());
    {
        SourceStreamReader reader("Source Stream Reader", buffer, width, height, 0, height - 1);
        EXPECT_EQ(reader.require(kWindowHistory), RESULT_OK);
        ASSERT_EQ(reader.prime(0), RESULT_OK);
        for (int32_t line = 1; line < height; ++line) {
            ASSERT_EQ(reader.step(line), RESULT_OK);
            ASSERT_EQ(lineAt(reader, -11), expectedLine(line - 11, width, height));
            ASSERT_EQ(lineAt(reader, 11), expectedLine(line + 11, width, height));
        }
    }
    releaseMemoryBuffer(buffer, 1);
}

// Construction succeeds even while allocations fail; the error appears at prime, and outputLine
// then gives null. The second reader shows that the same store works once allocation is possible
// again, and the live block count shows that neither reader keeps a block after its destruction.
TEST(SourceStreamReaderTest, BlockAllocationFailureIsReportedAtTheFirstLoad) {
    const size_t liveBefore = liveBlockCount();
    auto store = makePlaneStore(4, 10);
    {
        testing::AllocationFailureScope failing;
        SourceStreamReader reader("r", &store->stream, 4, 10, 0, 9);
        EXPECT_EQ(reader.prime(0), RESULT_NO_MEMORY);
        EXPECT_EQ(reader.outputLine(0, 0), nullptr);
    }
    {
        SourceStreamReader reader("r", &store->stream, 4, 10, 0, 9);
        EXPECT_EQ(reader.prime(0), RESULT_OK);
    }
    EXPECT_EQ(liveBlockCount(), liveBefore);
}

// Opening is put off until prime, so a reader that is built and destroyed unused makes no store
// call. After a successful prime the destructor closes the store once.
TEST(SourceStreamReaderTest, StoreIsClosedOnlyIfTheReaderOpenedIt) {
    auto store = makePlaneStore(4, 10);
    { SourceStreamReader reader("r", &store->stream, 4, 10, 0, 9); }
    EXPECT_EQ(store->opens, 0);
    EXPECT_EQ(store->closes, 0);
    {
        SourceStreamReader reader("r", &store->stream, 4, 10, 0, 9);
        ASSERT_EQ(reader.prime(3), RESULT_OK);
        EXPECT_TRUE(reader.storeOpened());
    }
    EXPECT_EQ(store->opens, 1);
    EXPECT_EQ(store->closes, 1);
}

// Each case fails one callback, and prime must return that callback's own status, not a reader
// code. With a failing seek or read the open has already succeeded, so storeOpened stays true.
TEST(SourceStreamReaderTest, StoreFailuresPassThroughUnchanged) {
    struct Case {
        int32_t openStatus;
        int32_t seekStatus;
        int32_t readStatus;
        int32_t expected;
    };
    for (const Case& c :
         {Case{35, 0, 0, 35}, Case{0, 37, 0, 37}, Case{0, 0, 39, 39}, Case{0, 0, 0x7001, 0x7001}}) {
        auto store = makePlaneStore(4, 10);
        store->openStatus = c.openStatus;
        store->seekStatus = c.seekStatus;
        store->readStatus = c.readStatus;
        SourceStreamReader reader("r", &store->stream, 4, 10, 0, 9);
        EXPECT_EQ(reader.prime(0), c.expected);
        // A failed open does not count as opened: nothing to close.
        EXPECT_EQ(reader.storeOpened(), c.openStatus == 0);
    }
}

// Stepping to the line that is already current succeeds without another read, while stepping
// before prime is refused.
TEST(SourceStreamReaderTest, StepNeedsPrimeAndIgnoresTheCurrentLine) {
    auto store = makePlaneStore(4, 10);
    SourceStreamReader reader("r", &store->stream, 4, 10, 0, 9);
    EXPECT_EQ(reader.step(1), RESULT_NOT_PRIMED);
    ASSERT_EQ(reader.prime(2), RESULT_OK);
    const int reads = store->reads;
    EXPECT_EQ(reader.step(2), RESULT_OK);
    EXPECT_EQ(reader.currentLine(), 2);
    EXPECT_EQ(store->reads, reads);
}

// The values 0xFFFF and 0x8000 have the top bit set: read as signed 16-bit they would become -1
// and -32768, not 65535 and 32768. A picture of one line is enough, with 0 as both first and last
// line.
TEST(SourceStreamReaderTest, SamplesAreWidenedAsUnsigned) {
    auto store = std::make_unique<TestStore>();
    for (const uint16_t v : {uint16_t{0xFFFF}, uint16_t{0x8000}, uint16_t{0}, uint16_t{4095}}) {
        store->bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        store->bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    SourceStreamReader reader("r", &store->stream, 4, 1, 0, 0);
    ASSERT_EQ(reader.prime(0), RESULT_OK);
    EXPECT_EQ(lineAt(reader, 0), (std::vector<int32_t>{65535, 32768, 0, 4095}));
}

TEST(SourceStreamReaderTest, ShortStoreLeavesTheUndeliveredLinesZero) {
    const int32_t width = 4;
    auto store = makePlaneStore(width, 3);  // claims 10 lines, holds 3
    SourceStreamReader reader("r", &store->stream, width, 10, 0, 9);
    EXPECT_EQ(reader.require(4), RESULT_OK);
    ASSERT_EQ(reader.prime(2), RESULT_OK);
    EXPECT_EQ(lineAt(reader, -2), expectedLine(0, width, 3));
    EXPECT_EQ(lineAt(reader, 0), expectedLine(2, width, 3));
    EXPECT_EQ(lineAt(reader, 2), std::vector<int32_t>(width, 0));
}

// The constructor and require accept these setups and the refusal comes from prime, so callers
// have to check its result. A history of 200 means a window of 201 lines, one more than a block
// holds, and a range from 5 to 4 contains no line.
TEST(SourceStreamReaderTest, UnusableSetupsAreRefused) {
    auto store = makePlaneStore(4, 10);
    {
        SourceStreamReader reader("r", nullptr, 4, 10, 0, 9);
        EXPECT_EQ(reader.prime(0), RESULT_MISSING);
    }
    {
        // A window taller than the 200-line block.
        SourceStreamReader reader("r", &store->stream, 4, 10, 0, 9);
        EXPECT_EQ(reader.require(200), RESULT_OK);
        EXPECT_EQ(reader.prime(0), RESULT_BAD_PARAMETER);
    }
    {
        SourceStreamReader reader("r", &store->stream, 4, 10, 5, 4);
        EXPECT_EQ(reader.prime(0), RESULT_BAD_PARAMETER);
    }
    {
        // Outside the window the reader hands out nothing rather than a line of the block edge.
        SourceStreamReader reader("r", &store->stream, 4, 10, 0, 9);
        EXPECT_EQ(reader.outputLine(0, 0), nullptr);
        ASSERT_EQ(reader.prime(0), RESULT_OK);
        EXPECT_NE(reader.outputLine(0, 3), nullptr);  // the port is not examined
        // Without a require call the window is the current line alone, so offset -1 is refused
        // although the setup is valid.
        EXPECT_EQ(reader.outputLine(-1, 0), nullptr);
        EXPECT_EQ(reader.outputLine(200, 0), nullptr);
    }
}

}  // namespace
}  // namespace rawmill
