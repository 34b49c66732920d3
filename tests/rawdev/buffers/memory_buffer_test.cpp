/*
 * Checks work buffers held in memory, whose size is fixed at creation. The fixture makes a zeroed
 * buffer of kSize bytes for each test, and its helpers call the buffer's function pointers and
 * require success each time. Running past either end is therefore not an error here: seeks are
 * clamped and transfers are cut short. Separate tests without the fixture cover failed creation,
 * ownership of the data block and a buffer of size zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "allocation_failure.h"
#include "buffers/block_allocator.h"
#include "buffers/work_buffer.h"

namespace rawmill {
namespace {

constexpr uint32_t kSize = 100;

class MemoryBufferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        buffer_ = createMemoryBuffer(kSize, PROGRESS_NONE, nullptr);
        ASSERT_NE(buffer_, nullptr);
    }
    // Runs even when SetUp fails, in which case buffer_ is null; releasing null is allowed.
    void TearDown() override { releaseMemoryBuffer(buffer_, 1); }

    uint32_t seek(uint32_t origin, int32_t offset) {
        int32_t result = -1;
        const uint32_t position = buffer_->seek(buffer_->context, origin, offset, &result);
        EXPECT_EQ(result, RESULT_OK);
        return position;
    }
    uint32_t tell() {
        int32_t result = -1;
        const uint32_t position = buffer_->tell(buffer_->context, &result);
        EXPECT_EQ(result, RESULT_OK);
        return position;
    }
    // The by-value count doubles as the in and out argument, so the caller gets back the number of
    // bytes moved.
    uint32_t write(const void* data, uint32_t count) {
        int32_t result = -1;
        buffer_->write(buffer_->context, data, &count, &result);
        EXPECT_EQ(result, RESULT_OK);
        return count;
    }
    uint32_t read(void* data, uint32_t count) {
        int32_t result = -1;
        buffer_->read(buffer_->context, data, &count, &result);
        EXPECT_EQ(result, RESULT_OK);
        return count;
    }

    WorkBuffer* buffer_ = nullptr;
};

TEST_F(MemoryBufferTest, RecordCarriesTheLibrarysStreamFields) {
    EXPECT_EQ(buffer_->kind1, 0);
    EXPECT_EQ(buffer_->kind2, 2);
    EXPECT_EQ(buffer_->progressMode, PROGRESS_NONE);
    EXPECT_EQ(buffer_->progress, nullptr);
    EXPECT_TRUE(isMemoryBuffer(buffer_));
    const uint8_t* data = bufferData(buffer_);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::count(data, data + kSize, 0), static_cast<long>(kSize));
}

// One seek: the position to start from, the origin and offset to apply, and the position that must
// result.
struct SeekCase {
    const char* name;
    uint32_t start;
    uint32_t origin;
    int32_t offset;
    uint32_t expected;
};

// Each case starts at 40 in a buffer of 100 bytes. Going back 41 would give -1 and is held at 0;
// going forward 61 would give 101 and is held at 100. The extreme offsets check that the clamping
// survives sums that do not fit in 32 signed bits, such as 40 + INT32_MAX.
TEST_F(MemoryBufferTest, SeekClampsToTheBuffer) {
    const SeekCase cases[] = {
        {"start", 40, SEEK_START, 30, 30},
        {"start past end", 40, SEEK_START, static_cast<int32_t>(kSize) + 5, kSize},
        {"start negative", 40, SEEK_START, -1, 0},
        {"current forward", 40, SEEK_CURRENT, 25, 65},
        {"current back past start", 40, SEEK_CURRENT, -41, 0},
        {"current past end", 40, SEEK_CURRENT, 61, kSize},
        {"end", 40, SEEK_FROM_END, 0, kSize},
        {"end back", 40, SEEK_FROM_END, -10, kSize - 10},
        {"unknown origin acts as start", 40, 9, 12, 12},
        {"only low 16 bits of origin count", 40, 0x10000 | SEEK_CURRENT, 5, 45},
        {"extreme negative", 40, SEEK_CURRENT, INT32_MIN, 0},
        {"extreme positive", 40, SEEK_CURRENT, INT32_MAX, kSize},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        seek(SEEK_START, static_cast<int32_t>(c.start));
        EXPECT_EQ(seek(c.origin, c.offset), c.expected);
        // Asking again shows that the clamped value was stored as the position and not merely
        // returned.
        EXPECT_EQ(tell(), c.expected);
    }
}

TEST_F(MemoryBufferTest, WritePastTheEndIsCutShort) {
    std::vector<uint8_t> bytes(100);
    // Counting from 1 makes the written bytes differ from the zeros the buffer starts with.
    std::iota(bytes.begin(), bytes.end(), 1);
    seek(SEEK_START, kSize - 10);
    // From position 90 only 10 of the 100 bytes fit. The helper also requires a successful result,
    // so the count is the only sign of the cut.
    EXPECT_EQ(write(bytes.data(), 100), 10u);
    EXPECT_EQ(tell(), kSize);
    EXPECT_EQ(std::memcmp(bufferData(buffer_) + kSize - 10, bytes.data(), 10), 0);
    EXPECT_EQ(write(bytes.data(), 1), 0u);
}

TEST_F(MemoryBufferTest, ReadPastTheEndIsCutShort) {
    std::vector<uint8_t> bytes(kSize);
    std::iota(bytes.begin(), bytes.end(), 0);
    ASSERT_EQ(write(bytes.data(), kSize), kSize);
    seek(SEEK_START, 95);
    // The filler 0xEE occurs nowhere in the source bytes 0 to 99, so an overrun past the five
    // delivered bytes would show.
    std::vector<uint8_t> got(20, 0xEE);
    EXPECT_EQ(read(got.data(), 20), 5u);
    EXPECT_EQ(std::memcmp(got.data(), bytes.data() + 95, 5), 0);
    EXPECT_EQ(got[5], 0xEE);  // nothing beyond the delivered count was touched
    EXPECT_EQ(tell(), kSize);
    EXPECT_EQ(read(got.data(), 20), 0u);
}

TEST_F(MemoryBufferTest, OpenAndCloseRewindButKeepContents) {
    const char text[] = "rawmill";
    seek(SEEK_START, 10);
    // The size includes the terminating zero, which the string comparison below depends on.
    write(text, sizeof text);
    // OPEN_CREATE belongs in this list: a memory buffer keeps its contents in that mode, whereas a
    // file buffer is emptied.
    for (uint32_t mode : {OPEN_READ, OPEN_UPDATE, OPEN_CREATE}) {
        int32_t result = -1;
        buffer_->close(buffer_->context, &result);
        EXPECT_EQ(result, RESULT_OK);
        EXPECT_EQ(tell(), 0u);
        // Close has already rewound to 0, so the position is moved away first; otherwise the check
        // after open would prove nothing.
        seek(SEEK_START, 50);
        buffer_->open(buffer_->context, mode, &result);
        EXPECT_EQ(result, RESULT_OK);
        EXPECT_EQ(tell(), 0u);
        char got[sizeof text] = {};
        seek(SEEK_START, 10);
        read(got, sizeof got);
        EXPECT_STREQ(got, text) << mode;
    }
}

TEST(MemoryBufferCreationTest, EachFailedAllocationGivesNoneWithoutLeaks) {
    const size_t before = liveBlockCount();
    // Permits of 0, 1 and 2 make the first, second and third allocation fail in turn. Each time
    // the blocks already obtained must be given back.
    for (int allowed = 0; allowed < 3; ++allowed) {
        testing::FailAllocationsAfter failing(allowed);
        EXPECT_EQ(createMemoryBuffer(16, PROGRESS_NONE, nullptr), nullptr) << allowed;
        EXPECT_EQ(liveBlockCount(), before) << allowed;
    }
}

TEST(MemoryBufferCreationTest, ReleaseWithoutFreeingDataLeavesTheBlock) {
    const size_t before = liveBlockCount();
    WorkBuffer* buffer = createMemoryBuffer(16, PROGRESS_NONE, nullptr);
    ASSERT_NE(buffer, nullptr);
    // The pointer has to be fetched before the release, since the buffer record may not be used
    // afterwards.
    uint8_t* data = bufferData(buffer);
    releaseMemoryBuffer(buffer, 0);
    // Passing 0 leaves exactly the data block alive; it now belongs to the caller, who must
    // release it.
    EXPECT_EQ(liveBlockCount(), before + 1);
    EXPECT_EQ(blockSize(data), 16u);
    EXPECT_EQ(releaseBlock(data), RESULT_OK);
    EXPECT_EQ(liveBlockCount(), before);
    releaseMemoryBuffer(nullptr, 1);
}

TEST(MemoryBufferCreationTest, ZeroSizedBufferMovesNothing) {
    WorkBuffer* buffer = createMemoryBuffer(0, PROGRESS_NONE, nullptr);
    ASSERT_NE(buffer, nullptr);
    uint8_t byte = 0;
    uint32_t count = 1;
    int32_t result = -1;
    buffer->write(buffer->context, &byte, &count, &result);
    EXPECT_EQ(count, 0u);
    // The end of an empty buffer is 0, so a seek to 5 is clamped to 0.
    EXPECT_EQ(buffer->seek(buffer->context, SEEK_START, 5, &result), 0u);
    releaseMemoryBuffer(buffer, 1);
}

}  // namespace
}  // namespace rawmill
