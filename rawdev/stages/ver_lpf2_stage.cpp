#include "stages/ver_lpf2_stage.h"

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "stages/ver_lpf_stage.h"

namespace rawmill {

VerLpf2Stage::VerLpf2Stage(const char* name, int32_t width, int32_t /*height*/)
    : Component(name, 7, width, 4, 1) {
    setKind(kind::kVerLpf2);
}

int32_t VerLpf2Stage::process(int32_t firstOffset, int32_t lastOffset) {
    return verticalGreenProcess(*this, input(0), developState().filterParams[13], firstOffset,
                                lastOffset);
}

}  // namespace rawmill
