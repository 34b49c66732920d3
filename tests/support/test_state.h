// The development state that stage tests and benchmarks hand the stages they build, and set field
// by field as a development's derivation would. One per test program: the library itself keeps
// none, each development owns its own.
#pragma once

#include "pipeline/develop_state.h"
#include "support/test_state.h"

namespace rawmill {

inline DevelopState& testState() {
    static DevelopState state{};
    return state;
}

}  // namespace rawmill
