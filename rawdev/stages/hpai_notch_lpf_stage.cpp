/*
 * Turns each white-balanced line into a horizontal green estimate. The start step finds the
 * balanced source and must succeed before process, which dereferences that pointer. Process then
 * hands the lines to notchGreenLine together with their line numbers, because the number decides
 * which columns hold green.
 */
#include "stages/hpai_notch_lpf_stage.h"

#include <algorithm>

#include "pipeline/stage_kinds.h"
#include "pipeline/wrapping_arith.h"
#include "stages/afilter_hokan_lpf_stage.h"

namespace rawmill {

namespace {

constexpr int32_t kNeighbourWeight = 1;
constexpr int32_t kCentreWeight = 2;

inline int32_t notchValue(bool green, int32_t centre, int32_t left, int32_t right) {
    // Both branches carry a total weight of 2, so their levels match: a green sample of 100 gives
    // 200, and neighbours 100 and 104 give 204.
    return green ? wrapMul(kCentreWeight, centre) : wrapMul(kNeighbourWeight, wrapAdd(left, right));
}

}  // namespace

void notchGreenLine(const int32_t* in, int32_t* out, int32_t width, int32_t absoluteLine) {
    const int32_t parity = absoluteLine & 1;
    // The end columns need mirroredColumn because one neighbour lies outside the line; the loop
    // below can then read x - 1 and x + 1 directly.
    for (int32_t x : {int32_t{0}, width - 1}) {
        if (x >= 0) {
            out[x] = notchValue(((x + parity) & 1) != 0, in[x], in[mirroredColumn(x, -1, width)],
                                in[mirroredColumn(x, 1, width)]);
        }
    }
    for (int32_t x = 1; x < width - 1; ++x) {
        out[x] = notchValue(((x + parity) & 1) != 0, in[x], in[x - 1], in[x + 1]);
    }
}

HPaiNotchLpfStage::HPaiNotchLpfStage(const char* name, int32_t width, int32_t /*height*/)
    : Component(name, 1, width, 4, 1) {
    setKind(kind::kHPaiNotchLpf);
}

int32_t HPaiNotchLpfStage::start() {
    source_ = balancedSource(*this);
    return source_ != nullptr ? RESULT_OK : RESULT_BAD_PARAMETER;
}

int32_t HPaiNotchLpfStage::process(int32_t firstOffset, int32_t lastOffset) {
    return eachBalancedLine(*this, *source_, firstOffset, lastOffset,
                            [&](const int32_t* in, int32_t* out, int32_t line) {
                                notchGreenLine(in, out, width(), line);
                            });
}

}  // namespace rawmill
