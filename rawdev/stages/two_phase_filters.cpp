/*
 * Applies one of a table of two-phase filters to a range of columns, picking the even or odd
 * formula per column and evaluating it in wrapping arithmetic.
 */
#include "stages/two_phase_filters.h"

#include "pipeline/wrapping_arith.h"

namespace rawmill {
namespace {

int32_t tapAt(const Tap& tap, const int32_t* o, int32_t x) {
    int32_t sum = 0;
    switch (tap.sum) {
        case TapSum::kSameColour:
            sum = wrapAdd(wrapAdd(o[x - 2], wrapMul(6, o[x])), o[x + 2]);
            break;
        case TapSum::kNeighbours:
            sum = wrapAdd(o[x - 1], o[x + 1]);
            break;
        case TapSum::kOwn:
            sum = wrapMul(2, o[x]);
            break;
        case TapSum::kGreen:
            sum = wrapAdd(wrapAdd(o[x - 1], wrapMul(2, o[x])), o[x + 1]);
            break;
    }
    return wrapMul(tap.scale, sum) / (int32_t{1} << tap.shift);
}

}  // namespace

void twoPhaseColumnsReference(TwoPhaseFilter filter, const int32_t* o, int32_t begin, int32_t end,
                              int32_t* out) {
    const TwoPhaseTaps& taps = kTwoPhaseTaps[static_cast<int>(filter)];
    for (int32_t x = begin; x < end; ++x) {
        // Parity comes from the absolute column, so splitting a range at any x gives the same
        // result as one call.
        out[x] = tapAt((x & 1) == 0 ? taps.even : taps.odd, o, x);
    }
}

}  // namespace rawmill
