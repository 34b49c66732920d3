#pragma once
// Second vertical green estimate for the A-Filter, with its own kernel choice.

#include <cstdint>

#include "pipeline/develop_state.h"
#include "stages/ver_lpf_stage.h"

namespace rawmill {

class VerLpf2Stage : public VerticalGreenStage {
  public:
    VerLpf2Stage(const char* name, int32_t width, int32_t height, const DevelopState& state);
};

}  // namespace rawmill
