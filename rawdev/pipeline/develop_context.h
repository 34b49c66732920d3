#pragma once

// Everything one development owns: the caller's options and the parameters derived from them,
// the colour tuning tables they were derived with, and how many threads may develop its rows.
// The entry builds one per call and hands it to the graph and each stage, so developments in
// several threads never share a byte of it.

#include <cstdint>

#include "pipeline/colour_tuning.h"
#include "pipeline/develop_state.h"

namespace rawmill {

struct DevelopContext {
    DevelopState state{};
    ColourTuning tuning{};
    int32_t threads = 1;  // 1..kMaxThreads; 1 is the single pass
};

}  // namespace rawmill
