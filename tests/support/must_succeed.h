#pragma once

// Graph set-up in benchmarks: a failure there would make every figure meaningless, so it ends the
// run with the step and its result.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace rawmill::testing {

inline void mustSucceed(int32_t result, const char* step) {
    if (result != 0) {
        std::fprintf(stderr, "%s failed with result %d\n", step, static_cast<int>(result));
        std::abort();
    }
}

}  // namespace rawmill::testing
