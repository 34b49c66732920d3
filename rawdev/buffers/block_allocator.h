#pragma once

#include <cstddef>
#include <cstdint>

namespace rawmill {

// Every block of the library carries a header just before the user pointer. `owned` says the
// allocator frees it; `self` repeats the user pointer so that damaged or foreign pointers are
// recognised. The header keeps the user pointer aligned as the system allocator would.
struct BlockHeader {
    BlockHeader* previous;  // live blocks form a list, so foreign pointers are found without
    BlockHeader* next;      // reading memory that may not belong to us
    uint16_t reserved;
    uint16_t owned;
    uint32_t size;
    void* self;
};
static_assert(sizeof(BlockHeader) % alignof(std::max_align_t) == 0);

// Decides whether an allocation of `size` bytes may proceed; tests install one to make
// allocations fail at chosen points. Null lets every allocation through.
using AllocationHook = bool (*)(size_t size);

// Installs `hook` and returns the previous one.
AllocationHook setAllocationHook(AllocationHook hook);

// Asks the hook about an allocation made outside the block allocator.
bool allocationPermitted(size_t size);

// A block of `size` bytes, or null. Sizes beyond 32 bits are refused.
void* allocateBlock(size_t size);
void* allocateZeroedBlock(size_t size);

// RESULT_NOT_OWNED when `block` did not come from this allocator or its header is damaged
// (nothing is freed then); otherwise frees an owned block and returns 0. Null is a no-op.
int32_t releaseBlock(void* block);

// The size asked for when `block` was made; 0 for a pointer the allocator does not know.
uint32_t blockSize(const void* block);

// Blocks handed out and not yet released (for leak checks in tests).
size_t liveBlockCount();

}  // namespace rawmill
