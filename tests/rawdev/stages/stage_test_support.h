// Guards and generators shared by the stage tests: the test program's development state, refused
// allocations and random parameter words.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <span>

#include "buffers/block_allocator.h"
#include "pipeline/develop_state.h"
#include "support/test_state.h"

namespace rawmill::testing {

// Saves the test state the stages are handed and puts it back at the end of a test.
class DevelopStateGuard {
  public:
    DevelopStateGuard() { std::memcpy(&saved_, &testState(), sizeof saved_); }
    ~DevelopStateGuard() { std::memcpy(&testState(), &saved_, sizeof saved_); }
    DevelopStateGuard(const DevelopStateGuard&) = delete;
    DevelopStateGuard& operator=(const DevelopStateGuard&) = delete;

  private:
    DevelopState saved_;
};

// Zeroes the test state the stages are handed for the duration of a test.
struct CleanState {
    CleanState() { testState() = DevelopState{}; }
    ~CleanState() { testState() = DevelopState{}; }
};

// Makes every allocation of the block allocator fail while it lives.
class AllocationFailureScope {
  public:
    AllocationFailureScope() : previous_(setAllocationHook([](size_t) { return false; })) {}
    ~AllocationFailureScope() { setAllocationHook(previous_); }
    AllocationFailureScope(const AllocationFailureScope&) = delete;
    AllocationFailureScope& operator=(const AllocationFailureScope&) = delete;

  private:
    AllocationHook previous_;
};

// Fills parameter words with any 16-bit values.
class RandomWords {
  public:
    explicit RandomWords(uint32_t seed) : random_(seed) {}
    int16_t next() { return static_cast<int16_t>(word_(random_)); }
    void fill(std::span<int16_t> words) {
        for (int16_t& w : words) {
            w = next();
        }
    }

  private:
    std::mt19937 random_;
    std::uniform_int_distribution<int> word_{-32768, 32767};
};

}  // namespace rawmill::testing
