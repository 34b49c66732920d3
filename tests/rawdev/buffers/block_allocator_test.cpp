/*
 * Checks the block allocator from both sides: what it hands out and what it agrees to take back.
 * Blocks are checked for alignment, recorded size and zeroing, then released, while altered,
 * forged, interior and foreign pointers must be refused with RESULT_NOT_OWNED. Several tests
 * compare liveBlockCount before and after, so they must release every block they obtain. Refused
 * allocations are provoked through a hook that is active only for the lifetime of a scoped object.
 */
#include "buffers/block_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "allocation_failure.h"
#include "rawmill/rawmill.h"

namespace rawmill {
namespace {

TEST(BlockAllocatorTest, BlocksAreAlignedSizedAndReleased) {
    const size_t before = liveBlockCount();
    // Size 0 must also give a real, releasable block rather than null. Filling the full size
    // checks that all requested bytes are writable.
    for (size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}, size_t{100000}}) {
        void* block = allocateBlock(size);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        EXPECT_EQ(blockSize(block), size);
        std::memset(block, 0xAB, size);
        EXPECT_EQ(releaseBlock(block), RESULT_OK);
    }
    EXPECT_EQ(liveBlockCount(), before);
}

TEST(BlockAllocatorTest, ZeroedBlockIsAllZero) {
    // Dirty the heap first so a zero result is not luck.
    void* dirty = allocateBlock(65536);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0x5A, 65536);
    ASSERT_EQ(releaseBlock(dirty), RESULT_OK);

    auto* block = static_cast<uint8_t*>(allocateZeroedBlock(65536));
    ASSERT_NE(block, nullptr);
    std::vector<uint8_t> zeros(65536, 0);
    EXPECT_EQ(std::memcmp(block, zeros.data(), zeros.size()), 0);
    EXPECT_EQ(releaseBlock(block), RESULT_OK);
}

TEST(BlockAllocatorTest, SystemAllocatorPointerIsRefused) {
    void* foreign = std::malloc(64);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(releaseBlock(foreign), RESULT_NOT_OWNED);
    // Still ours to free: nothing was freed by the refusal.
    std::memset(foreign, 1, 64);
    std::free(foreign);
}

TEST(BlockAllocatorTest, ForgedHeaderIsRefused) {
    // A pointer preceded by a perfect-looking header that the allocator never made.
    alignas(16) unsigned char memory[sizeof(BlockHeader) + 16] = {};
    void* user = memory + sizeof(BlockHeader);
    // The owned, size and self fields are all filled in consistently, so the refusal must rest on
    // more than these three fields.
    BlockHeader forged{};
    forged.owned = 1;
    forged.size = 16;
    forged.self = user;
    std::memcpy(memory, &forged, sizeof forged);
    EXPECT_EQ(releaseBlock(user), RESULT_NOT_OWNED);
}

TEST(BlockAllocatorTest, DamagedSelfFieldIsRefusedAndNothingFreed) {
    void* block = allocateBlock(32);
    ASSERT_NE(block, nullptr);
    // The header lies directly before the pointer given to the caller, so stepping back by its
    // size reaches it.
    auto* header =
        reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - sizeof(BlockHeader));
    void* saved = header->self;
    header->self = nullptr;
    EXPECT_EQ(releaseBlock(block), RESULT_NOT_OWNED);
    // Restoring the field makes the block releasable again, which shows that the refusal left it
    // allocated.
    header->self = saved;
    EXPECT_EQ(releaseBlock(block), RESULT_OK);
}

TEST(BlockAllocatorTest, PointerIntoBlockAndSecondReleaseAreRefused) {
    auto* block = static_cast<unsigned char*>(allocateBlock(64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(releaseBlock(block + 16), RESULT_NOT_OWNED);
    EXPECT_EQ(releaseBlock(block), RESULT_OK);
    EXPECT_EQ(releaseBlock(block), RESULT_NOT_OWNED);
}

TEST(BlockAllocatorTest, NullReleaseIsHarmless) {
    EXPECT_EQ(releaseBlock(nullptr), RESULT_OK);
}

TEST(BlockAllocatorTest, HookAndOversizeRequestsFailWithoutLeaks) {
    const size_t before = liveBlockCount();
    {
        // The first request uses up the single permit, so the zeroed request and the direct query
        // after it are both refused.
        testing::FailAllocationsAfter failing(1);
        void* first = allocateBlock(8);
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(allocateZeroedBlock(8), nullptr);
        EXPECT_FALSE(allocationPermitted(8));
        EXPECT_EQ(releaseBlock(first), RESULT_OK);
    }
    // Leaving the scope put the previous hook back, so requests pass again.
    EXPECT_TRUE(allocationPermitted(8));
    // UINT32_MAX + 1 is 4294967296, which only a size_t wider than 32 bits can hold; in a narrower
    // one it would wrap to 0.
    if constexpr (sizeof(size_t) > 4) {
        EXPECT_EQ(allocateBlock(size_t{UINT32_MAX} + 1), nullptr);
    }
    EXPECT_EQ(liveBlockCount(), before);
}

}  // namespace
}  // namespace rawmill
