#pragma once

#include <cstddef>

#include "buffers/block_allocator.h"

namespace rawmill::testing {

// Lets the first `allowed` allocations through and refuses every later one while alive.
class FailAllocationsAfter {
  public:
    explicit FailAllocationsAfter(int allowed) {
        remaining_ = allowed;
        previous_ = setAllocationHook(&permit);
    }
    ~FailAllocationsAfter() { setAllocationHook(previous_); }
    FailAllocationsAfter(const FailAllocationsAfter&) = delete;
    FailAllocationsAfter& operator=(const FailAllocationsAfter&) = delete;

  private:
    static bool permit(size_t /*size*/) { return remaining_-- > 0; }

    static inline int remaining_ = 0;
    AllocationHook previous_;
};

}  // namespace rawmill::testing
