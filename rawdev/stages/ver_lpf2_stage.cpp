/*
 * Runs the shared vertical green filter with the kernel that filter word 13 selects.
 */
#include "stages/ver_lpf2_stage.h"

#include "pipeline/stage_kinds.h"

namespace rawmill {

VerLpf2Stage::VerLpf2Stage(const char* name, int32_t width, int32_t /*height*/,
                           const DevelopState& state)
    : VerticalGreenStage(name, width, kind::kVerLpf2, 13, state) {}

}  // namespace rawmill
