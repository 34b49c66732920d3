#include "stages/interpolation_stage.h"

#include <algorithm>
#include <utility>

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "pipeline/wrapping_arith.h"
#include "rawmill/rawmill.h"
#include "stages/two_phase_filters.h"

// Inputs are white-balanced samples (|v| < 2^22): the filter sums below stay far inside int32.
// Only the products of differences in passes 5 and 6 can leave it; they wrap.

namespace rawmill {

int32_t buildBlendWeights(int32_t shift, int32_t start, int32_t* weights) {
    if (shift < 0 || shift >= 9) {
        return RESULT_BAD_PARAMETER;
    }
    const int32_t step = 256 >> shift;
    const int32_t rampStart = start & 0xFFFF;
    const int32_t rampEnd = ((rampStart * step / 8) * 8 + 256) / step;
    for (int32_t i = 0; i < kBlendWeightCount; ++i) {
        int32_t weight = 32;
        if (i < rampStart) {
            weight = 0;
        } else if (i < rampEnd) {
            weight = (i - rampStart) * step / 8;
        }
        weights[i] = weight;
    }
    return RESULT_OK;
}

// Two-phase horizontal filters: the interior columns [2, W - 2) go through the vector form,
// where each formula may read two columns either side; the edge columns follow their own rules
// below.

void horizontalRedLine(const int32_t* o, int32_t width, int32_t* out) {
    twoPhaseColumns(TwoPhaseFilter::kHorizontalRed, o, 2, width - 2, out);
    out[0] = (2 * o[2] + 6 * o[0]) / 4;
    out[1] = o[0] + o[2];
    out[width - 2] = (2 * o[width - 4] + 6 * o[width - 2]) / 4;
    out[width - 1] = 2 * o[width - 2];
}

void horizontalBlueLine(const int32_t* o, int32_t width, int32_t* out) {
    twoPhaseColumns(TwoPhaseFilter::kHorizontalBlue, o, 2, width - 2, out);
    out[0] = 2 * o[1];
    // Column 1's left neighbour is column 0, which holds no blue (0).
    out[1] = (o[0] + 6 * o[1] + o[3]) / 4;
    out[width - 2] = o[width - 3] + o[width - 1];
    out[width - 1] = (2 * o[width - 3] + 6 * o[width - 1]) / 4;
}

void verticalFirstRedLine(const int32_t* p, int32_t width, int32_t* out) {
    twoPhaseColumns(TwoPhaseFilter::kVerticalFirstRed, p, 2, width - 2, out);
    out[0] = 2 * p[0] / 4;
    out[1] = (p[0] + p[2]) / 4;
    out[width - 2] = 2 * p[width - 2] / 4;
    out[width - 1] = 2 * p[width - 2] / 4;
}

void verticalFirstBlueLine(const int32_t* p, int32_t width, int32_t* out) {
    twoPhaseColumns(TwoPhaseFilter::kVerticalFirstBlue, p, 2, width - 2, out);
    out[0] = 2 * p[1] / 4;
    out[1] = 2 * p[1] / 4;
    out[width - 2] = (p[width - 3] + p[width - 1]) / 4;
    out[width - 1] = 2 * p[width - 1] / 4;
}

void smoothEvenColumnsLine(const int32_t* o, int32_t width, int32_t* out) {
    twoPhaseColumns(TwoPhaseFilter::kSmoothEven, o, 2, width - 2, out);
    out[0] = 2 * (o[2] + 3 * o[0]) / 16;
    out[1] = 4 * (o[0] + o[2]) / 16;
    out[width - 2] = 2 * (o[width - 4] + 3 * o[width - 2]) / 16;
    out[width - 1] = 8 * o[width - 2] / 16;
}

void smoothOddColumnsLine(const int32_t* o, int32_t width, int32_t* out) {
    twoPhaseColumns(TwoPhaseFilter::kSmoothOdd, o, 2, width - 2, out);
    out[0] = 8 * o[1] / 16;
    // Column 1's left neighbour is column 0, which holds nothing of this colour (0).
    out[1] = (o[0] + 6 * o[1] + o[3]) / 16;
    out[width - 2] = 4 * (o[width - 3] + o[width - 1]) / 16;
    out[width - 1] = 2 * (o[width - 3] + 3 * o[width - 1]) / 16;
}

void smoothGreenLine(const int32_t* o, int32_t width, int32_t* out) {
    twoPhaseColumns(TwoPhaseFilter::kSmoothGreen, o, 1, width - 1, out);
    out[0] = 2 * o[0];
    out[width - 1] = 2 * o[width - 1];
}

namespace {

// Index into the weight curve from the measure and the green level.
int32_t blendIndex(int32_t green, int32_t e, int32_t blendMode) {
    const int32_t m = wrapMagnitude(e);
    if (blendMode == 1) {
        return m;
    }
    const int32_t g = std::clamp(green >> 8, 0, 64);
    // (192 - 4g) |e| >> 8 up to g = 32, (192 - 2g) |e| >> 9 above: one product serves both.
    const bool middleRange = g <= 32;
    const int32_t product = wrapMul(middleRange ? 192 - 4 * g : 192 - 2 * g, m);
    const int32_t scaled = middleRange ? product >> 8 : product >> 9;
    return g <= 16 ? m / 2 : scaled;
}

// An index outside 0..255, also one that wrapped negative, is off the curve: full weight.
int32_t weightAt(const int32_t* weights, int32_t index) {
    return static_cast<uint32_t>(index) > 255 ? 32 : weights[static_cast<uint32_t>(index)];
}

int32_t blendToward(int32_t base, int32_t target, int32_t weight) {
    const int32_t blended = wrapAdd(base, wrapMul(wrapSub(target, base), weight) / 32);
    return std::clamp(blended, -32768, 32767);
}

void adaptiveAt(const AdaptiveBlendInputs& in, int32_t x, int32_t* red, int32_t* blue) {
    const int32_t e = in.measure[x];
    const int32_t weight = weightAt(in.weights, blendIndex(in.green[x], e, in.blendMode));
    const bool vertical = e < 0;  // the vertical-first planes are the target
    const int32_t redTarget = vertical ? in.redFirst[x] : red[x];
    const int32_t blueTarget = vertical ? in.blueFirst[x] : blue[x];
    red[x] = blendToward(in.red[x], redTarget, weight);
    blue[x] = blendToward(in.blue[x], blueTarget, weight);
}

void colourDifferenceAt(const int32_t* red, const int32_t* blue, const int32_t* green,
                        const int32_t* measure, bool exchange, int32_t limit, int32_t x,
                        int32_t* rMinusG, int32_t* bMinusG) {
    const int32_t r = red[x];
    const int32_t b = blue[x];
    const int32_t g = green[x];
    const bool swap = exchange && measure[x] < limit;
    const int32_t a = swap ? bMinusG[x] : rMinusG[x];
    const int32_t z = swap ? rMinusG[x] : bMinusG[x];
    // Differences of samples at four times the scale stay inside int32; their products may not.
    const int32_t rg = wrapSub(r, g);
    const int32_t bg = wrapSub(b, g);
    const int32_t ra = wrapSub(r, a);
    const int32_t bz = wrapSub(b, z);
    const int32_t rz = wrapSub(r, z);
    const int32_t ba = wrapSub(b, a);
    const int32_t d = wrapAdd(wrapMagnitude(rg), wrapMagnitude(bg));
    const bool own = wrapAdd(wrapMagnitude(ra), wrapMagnitude(bz)) < d;
    const bool opposite = wrapMul(rz, rg) < 0 && wrapMul(ba, bg) < 0;
    const bool crossed = wrapAdd(wrapMagnitude(rz), wrapMagnitude(ba)) < d;
    const int32_t leastR = std::min({ra, rz, rg});
    const int32_t leastB = std::min({bz, ba, bg});
    rMinusG[x] = own ? ra : (opposite ? rg : (crossed ? rz : leastR));
    bMinusG[x] = own ? bz : (opposite ? bg : (crossed ? ba : leastB));
}

}  // namespace

void adaptiveRedBlueLineReference(const AdaptiveBlendInputs& in, int32_t width, int32_t* red,
                                  int32_t* blue) {
    for (int32_t x = 0; x < width; ++x) {
        adaptiveAt(in, x, red, blue);
    }
}

void colourDifferenceLineReference(const int32_t* red, const int32_t* blue, const int32_t* green,
                                   const int32_t* measure, bool exchange, int32_t threshold,
                                   int32_t width, int32_t* rMinusG, int32_t* bMinusG) {
    // The threshold is a 16-bit word; the clamp only keeps other callers defined.
    const auto limit = static_cast<int32_t>(
        std::clamp<int64_t>(-static_cast<int64_t>(threshold), INT32_MIN, INT32_MAX));
    for (int32_t x = 0; x < width; ++x) {
        colourDifferenceAt(red, blue, green, measure, exchange, limit, x, rMinusG, bMinusG);
    }
}

InterpolationStage::InterpolationStage(const char* name, int32_t width, int32_t /*height*/,
                                       const DevelopState& state)
    : DemosaicStage(name, 5, width, 4, kInterpolationPlanes), state_(state) {
    setKind(kind::kInterpolation);
}

int32_t InterpolationStage::start() {
    if (const int32_t result = DemosaicStage::start(); result != RESULT_OK) {
        return result;
    }
    const DevelopState& state = state_;
    BlockArray<int32_t> weights = allocateBlockArray<int32_t>(kBlendWeightCount);
    if (weights == nullptr) {
        return RESULT_NO_MEMORY;
    }
    if (const int32_t result = buildBlendWeights(state.interpolationParams[5] & 0xFF,
                                                 state.interpolationParams[6], weights.get());
        result != RESULT_OK) {
        return result;
    }
    blendWeights_ = std::move(weights);
    threshold_ = state.interpolationParams[1];
    blendMode_ = state.interpolationParams[7];
    exchange_ = static_cast<int16_t>(state.interpolationSelect & 0xFFFF) != 0;
    return RESULT_OK;
}

int32_t InterpolationStage::process(int32_t firstOffset, int32_t lastOffset) {
    const int32_t w = width();
    // Each line depends only on input lines and its own planes, so the six passes can run line
    // by line with the same result as pass by pass.
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* rows[5];
        for (int32_t d = -2; d <= 2; ++d) {
            rows[d + 2] = balance()->outputLine(o + d, 0);
        }
        const int32_t* measure = vhDiff()->outputLine(o, 0);
        int32_t* p[kInterpolationPlanes];
        for (int32_t port = 0; port < kInterpolationPlanes; ++port) {
            p[port] = ownLine(port, o);
        }
        if (measure == nullptr || std::find(rows, rows + 5, nullptr) != rows + 5 ||
            std::find(p, p + kInterpolationPlanes, nullptr) != p + kInterpolationPlanes) {
            return RESULT_MISSING;
        }
        interpolationVerticalLine(rows, w, ((currentLine() + o) & 1) != 0, p);
        horizontalPass(p[5], horizontalRedLine);
        horizontalPass(p[6], horizontalBlueLine);
        verticalFirstRedLine(p[0], w, p[7]);
        verticalFirstBlueLine(p[3], w, p[8]);
        horizontalPass(p[0], smoothEvenColumnsLine);
        horizontalPass(p[2], smoothEvenColumnsLine);
        horizontalPass(p[1], smoothOddColumnsLine);
        horizontalPass(p[3], smoothOddColumnsLine);
        horizontalPass(p[4], smoothGreenLine);
        const AdaptiveBlendInputs blend{
            p[0], p[3], p[4], p[7], p[8], measure, blendWeights_.get(), blendMode_};
        adaptiveRedBlueLine(blend, w, p[5], p[6]);
        colourDifferenceLine(p[0], p[3], p[4], measure, exchange_, threshold_, w, p[1], p[2]);
    }
    return RESULT_OK;
}

}  // namespace rawmill
