/*
 * Turns five producer lines into one detail line: an estimate chosen by the sign of the direction
 * signal, minus the smooth signal, scaled by a gain looked up from the edge strength. The start
 * step checks the producers, sorts them by kind into a fixed order and builds the gain ramp. The
 * process step relies on both, so it needs a successful start first, and passes each line to the
 * line function.
 */
#include "stages/afilter_stage.h"

#include <algorithm>

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "pipeline/wrapping_arith.h"

namespace rawmill {

namespace {

// The order is a contract: process reads producers_[0] to [4] as direction, vertical, smooth,
// horizontal and green, so a reordering here must be matched there.
constexpr int32_t kInputKinds[] = {kind::kVHDiff, kind::kVerLpf2, kind::kHorLpf,
                                   kind::kAFilterHokanLpf, kind::kInterpolation};
constexpr int kInputCount = 5;

}  // namespace

int32_t buildDirectionGain(int32_t gainShiftWord, int32_t gainStart, int32_t* table) {
    const int32_t shift = (gainShiftWord & 0xFF) % 32;
    // From a shift of 9 on, 256 >> shift is 0, and it is the divisor for j below.
    if (shift >= 9) {
        return RESULT_BAD_PARAMETER;
    }
    const int32_t a = 256 >> shift;
    const int32_t i0 = gainStart;
    const int32_t b = a * i0;
    // j is the first index at full gain. With shift 3 and start 10, a is 32, b is 320 and j is 576
    // / 32 = 18; entry 17 holds 32 * 7 / 8 = 28 and entry 18 holds 32.
    const int32_t j = (8 * (b / 8) + 256) / a;
    const int32_t last = kDirectionGainSize - 1;
    for (int32_t k = 0; k <= std::min(i0 - 1, last); ++k) {
        table[k] = 0;
    }
    for (int32_t k = i0; k <= std::min(j - 1, last); ++k) {
        table[k] = (a * (k - i0)) / 8;
    }
    for (int32_t k = std::max(j, 0); k <= last; ++k) {
        table[k] = 32;
    }
    return RESULT_OK;
}

void aFilterLineReference(const AFilterInputs& in, int32_t* out, const int32_t* directionGain,
                          bool undamped, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        const int32_t v = in.direction[x];
        const int32_t magnitude = v < 0 ? wrapSub(0, v) : v;
        int32_t t = magnitude;
        if (!undamped) {
            // Bright areas (green above 16 * 256) damp the edge strength.
            const int32_t br = clampInt(in.green[x] >> 8, 0, 64);
            // The factor falls from 1/2 at br 16 to 1/4 at 32 and 1/8 at 64; the formulas agree at
            // the joins, so there is no jump.
            if (br <= 16) {
                t = magnitude >> 1;
            } else if (br <= 32) {
                t = wrapMul(192 - 4 * br, magnitude) >> 8;
            } else {
                t = wrapMul(192 - 2 * br, magnitude) >> 9;
            }
        }
        // A strength that wrapped negative counts as large, like any beyond the table.
        const int32_t g = static_cast<uint32_t>(t) > 255u ? 32 : directionGain[t];
        const int32_t base = v < 0 ? wrapMul(4, in.vertical[x]) : wrapMul(8, in.horizontal[x]);
        // A gain of 32 cancels the division; smaller gains shrink the difference, rounding toward
        // zero.
        out[x] = wrapMul(wrapSub(base, in.smooth[x]), g) / 32;
    }
}

AFilterStage::AFilterStage(const char* name, int32_t width, int32_t /*height*/,
                           const DevelopState& state)
    : Component(name, 1, width, 4, 1), state_(state) {
    setKind(kind::kAFilter);
}

int32_t AFilterStage::start() {
    // Slots 0..4 must hold exactly the five producers, in any order.
    Component* byKind[kInputCount] = {};
    for (int slot = 0; slot < kInputCount; ++slot) {
        Component* c = input(slot);
        if (c == nullptr) {
            return RESULT_BAD_PARAMETER;
        }
        const int32_t* found = std::find(std::begin(kInputKinds), std::end(kInputKinds), c->kind());
        if (found == std::end(kInputKinds)) {
            return RESULT_BAD_PARAMETER;
        }
        byKind[found - std::begin(kInputKinds)] = c;
    }
    // A repeated kind overwrites its own entry and leaves another one null, so this test also
    // catches duplicates.
    if (std::find(std::begin(byKind), std::end(byKind), nullptr) != std::end(byKind)) {
        return RESULT_BAD_PARAMETER;
    }
    std::copy(std::begin(byKind), std::end(byKind), producers_);

    const DevelopState& state = state_;
    BlockArray<int32_t> table = allocateBlockArray<int32_t>(kDirectionGainSize);
    if (!table) {
        return RESULT_NO_MEMORY;
    }
    // The cast keeps the start at 0..65535, so the ramp loop cannot begin at a negative index.
    if (const int32_t result =
            buildDirectionGain(state.interpolationParams[2],
                               static_cast<uint16_t>(state.interpolationParams[3]), table.get());
        result != RESULT_OK) {
        return result;
    }
    directionGain_ = std::move(table);
    undamped_ = state.interpolationParams[4] == 1;
    return RESULT_OK;
}

int32_t AFilterStage::process(int32_t firstOffset, int32_t lastOffset) {
    Component* const* p = producers_;
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const AFilterInputs in{p[0]->outputLine(o, 0), p[1]->outputLine(o, 0),
                               p[2]->outputLine(o, 0), p[3]->outputLine(o, 0),
                               p[4]->outputLine(o, 4)};
        int32_t* out = ownLine(0, o);
        // Lines finished before a missing one stay written.
        if (in.direction == nullptr || in.vertical == nullptr || in.smooth == nullptr ||
            in.horizontal == nullptr || in.green == nullptr || out == nullptr) {
            return RESULT_MISSING;
        }
        aFilterLine(in, out, directionGain_.get(), undamped_, width());
    }
    return RESULT_OK;
}

}  // namespace rawmill
