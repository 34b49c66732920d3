/*
 * Estimates green for every column of a line from the white-balanced plane: green sites use their
 * own sample, optionally mixed with those two columns away, and other sites use their two
 * neighbours. The start method picks the kernel from the filter code and finds the source; process
 * relies on both and filters line by line.
 */
#include "stages/afilter_hokan_lpf_stage.h"

#include <algorithm>
#include <iterator>

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "pipeline/wrapping_arith.h"

namespace rawmill {

namespace {

constexpr int32_t kPlainCodes[] = {24, 33, 42, 55, 98, 111, 116, 125, 128};
// Both site types come out at twice the input: a flat 100 gives (8 * 100) >> 2 = 200 on green
// sites and (4 * 200) >> 2 = 200 elsewhere.
constexpr HorizontalKernel kPlainKernel{0, 4, 8};
// The only kernel that smooths green sites as well.
constexpr int32_t kSmoothingCode = 817;
// The gain stays at two on green sites as well: a flat 100 gives (1 * 200 + 6 * 100) >> 2 = 200.
constexpr HorizontalKernel kSmoothingKernel{1, 4, 6};

inline int32_t otherSite(const HorizontalKernel& k, int32_t left, int32_t right) {
    return wrapMul(k.k1, wrapAdd(left, right)) >> 2;
}

inline int32_t greenSite(const HorizontalKernel& k, int32_t left2, int32_t centre, int32_t right2) {
    return wrapAdd(wrapMul(k.k0, wrapAdd(left2, right2)), wrapMul(k.k2, centre)) >> 2;
}

// Mirroring moves a neighbour by an even number of columns, so it keeps its site type: at column 0
// the sample at -1 is taken from column 1.
void edgeColumn(const HorizontalKernel& k, const int32_t* in, int32_t* out, int32_t width,
                int32_t x, int32_t parity) {
    if (((x + parity) & 1) != 0) {
        out[x] =
            greenSite(k, in[mirroredColumn(x, -2, width)], in[x], in[mirroredColumn(x, 2, width)]);
    } else {
        out[x] = otherSite(k, in[mirroredColumn(x, -1, width)], in[mirroredColumn(x, 1, width)]);
    }
}

}  // namespace

// The result points to a constant that lives as long as the program, so callers may keep it and
// must not free it.
const HorizontalKernel* horizontalKernel(int32_t code) {
    if (code == kSmoothingCode) {
        return &kSmoothingKernel;
    }
    return std::find(std::begin(kPlainCodes), std::end(kPlainCodes), code) != std::end(kPlainCodes)
               ? &kPlainKernel
               : nullptr;
}

void horizontalGreenEdges(const HorizontalKernel& k, const int32_t* in, int32_t* out, int32_t width,
                          int32_t absoluteLine) {
    const int32_t parity = absoluteLine & 1;
    for (int32_t x = 0; x < std::min(2, width); ++x) {
        edgeColumn(k, in, out, width, x, parity);
    }
    // Starting no earlier than 2 avoids repeating columns of the first loop: width 3 handles 0 and
    // 1 above and 2 here, and width 1 skips this loop.
    for (int32_t x = std::max(width - 2, 2); x < width; ++x) {
        edgeColumn(k, in, out, width, x, parity);
    }
}

// The output must not be the input line, since columns to the right still read samples from
// columns already written.
void horizontalGreenLineReference(const HorizontalKernel& k, const int32_t* in, int32_t* out,
                                  int32_t width, int32_t absoluteLine) {
    horizontalGreenEdges(k, in, out, width, absoluteLine);
    const int32_t parity = absoluteLine & 1;
    for (int32_t x = 2; x < width - 2; ++x) {
        const int32_t green = greenSite(k, in[x - 2], in[x], in[x + 2]);
        const int32_t other = otherSite(k, in[x - 1], in[x + 1]);
        out[x] = ((x + parity) & 1) != 0 ? green : other;
    }
}

AFilterHokanLpfStage::AFilterHokanLpfStage(const char* name, int32_t width, int32_t /*height*/,
                                           const DevelopState& state)
    : Component(name, 1, width, 4, 1), state_(state) {
    setKind(kind::kAFilterHokanLpf);
}

int32_t AFilterHokanLpfStage::start() {
    // The code is read only here, so a later change to the parameter takes effect at the next
    // start. An unknown code or a wrong source makes the start fail.
    kernel_ = horizontalKernel(state_.filterParams[11]);
    source_ = balancedSource(*this);
    return kernel_ != nullptr && source_ != nullptr ? RESULT_OK : RESULT_BAD_PARAMETER;
}

// Dereferences what start stored, so it may run only after a successful start. Both offsets are
// inclusive, and a missing line ends the run with the earlier lines already written.
int32_t AFilterHokanLpfStage::process(int32_t firstOffset, int32_t lastOffset) {
    const HorizontalKernel& k = *kernel_;
    return eachBalancedLine(*this, *source_, firstOffset, lastOffset,
                            [&](const int32_t* in, int32_t* out, int32_t line) {
                                horizontalGreenLine(k, in, out, width(), line);
                            });
}

}  // namespace rawmill
