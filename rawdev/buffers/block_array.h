#pragma once

// Stage tables and line buffers come from the library's block allocator, so that allocation
// failures can be provoked in tests and every block is accounted for.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "buffers/block_allocator.h"

namespace rawmill {

struct BlockRelease {
    void operator()(void* block) const { releaseBlock(block); }
};

template <typename T>
using BlockArray = std::unique_ptr<T[], BlockRelease>;

// `count` zero-filled elements, or null when the allocator refuses.
template <typename T>
BlockArray<T> allocateBlockArray(size_t count) {
    return BlockArray<T>(static_cast<T*>(allocateZeroedBlock(count * sizeof(T))));
}

}  // namespace rawmill
