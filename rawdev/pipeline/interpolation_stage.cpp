/*
 * Turns white-balanced mosaic lines into full colour planes at four times the sample scale, then
 * into two colour differences. For each line a vertical kernel fills sparse planes from five input
 * lines, horizontal kernels fill the columns between, and two per-pixel kernels use the
 * vertical-horizontal measure to blend red and blue and to pick the green to subtract. Planes
 * serve as both input and output, so the order in process() matters: the vertical-first planes are
 * taken before planes 0 and 3 are smoothed, and the differences overwrite planes 1 and 2 at the
 * end.
 */
#include "pipeline/interpolation_stage.h"

#include <algorithm>
#include <utility>

#include "pipeline/develop_state.h"
#include "pipeline/lanes.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

// Inputs are white-balanced samples (|v| < 2^22): the filter sums below stay far inside int32.
// Only the products of differences in passes 5 and 6 can leave it; they wrap.

namespace rawmill {

// The curve is 0 up to the start, climbs by step eighths per entry and then stays at 32. With
// shift 3 and start 10, step is 32 and rampEnd is (320 + 256) / 32 = 18, so entries 10 to 17 hold
// 0, 4 and so on to 28. Entry 0 is 0 for any start.
int32_t buildBlendWeights(int32_t shift, int32_t start, uint8_t* weights) {
    // A shift of 9 would make step 0, and rampEnd divides by it.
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
        weights[i] = static_cast<uint8_t>(weight);
    }
    return RESULT_OK;
}

void interpolationVerticalLine(const int32_t* const rows[5], int32_t width, bool oddLine,
                               int32_t* const planes[7]) {
    const int32_t* up2 = rows[0];
    const int32_t* up1 = rows[1];
    const int32_t* s = rows[2];
    const int32_t* down1 = rows[3];
    const int32_t* down2 = rows[4];
    // Even line: red (even columns) and G1 (odd) lie on the five-line kernel's own lines; odd
    // line: G2 and blue do.
    int32_t* evenSix = oddLine ? planes[2] : planes[0];
    int32_t* evenFour = oddLine ? planes[0] : planes[2];
    int32_t* oddSix = oddLine ? planes[3] : planes[1];
    int32_t* oddFour = oddLine ? planes[1] : planes[3];
    int32_t* p0 = planes[0];
    int32_t* p1 = planes[1];
    int32_t* p2 = planes[2];
    int32_t* p3 = planes[3];
    int32_t* green = planes[4];
    int32_t* red = planes[5];
    int32_t* blue = planes[6];
    for (int32_t x = 0; x + 1 < width; x += 2) {
        const int32_t x1 = x + 1;
        const int32_t pairEven = up1[x] + down1[x];
        const int32_t pairOdd = up1[x1] + down1[x1];
        const int32_t hereEven = 2 * s[x];
        const int32_t hereOdd = 2 * s[x1];
        evenSix[x] = up2[x] + 6 * s[x] + down2[x];
        evenFour[x] = 4 * pairEven;
        oddSix[x1] = up2[x1] + 6 * s[x1] + down2[x1];
        oddFour[x1] = 4 * pairOdd;
        green[x] = oddLine ? hereEven : pairEven;
        green[x1] = oddLine ? pairOdd : hereOdd;
        red[x] = oddLine ? pairEven : hereEven;
        blue[x1] = oddLine ? hereOdd : pairOdd;
        // The odd-column kernels read column 0 as a left neighbour and count on the zeros written
        // here.
        p1[x] = 0;
        p3[x] = 0;
        blue[x] = 0;
        p0[x1] = 0;
        p2[x1] = 0;
        red[x1] = 0;
    }
}

// Goes from twice to four times the sample scale: flat 200 becomes 8 * 200 / 4 = 400 in even
// columns and 200 + 200 in odd ones. The buffers must not overlap, since orig[x - 2] is read after
// out[x - 2] is written. The width must be even and at least 4; edges mirror the nearest red
// column.
void horizontalRedLine(const int32_t* orig, int32_t width, int32_t* out) {
    out[0] = (2 * orig[2] + 6 * orig[0]) / 4;
    for (int32_t x = 2; x + 2 < width; x += 2) {
        out[x] = (orig[x - 2] + 6 * orig[x] + orig[x + 2]) / 4;
    }
    out[width - 2] = (2 * orig[width - 4] + 6 * orig[width - 2]) / 4;
    for (int32_t x = 1; x + 2 < width; x += 2) {
        out[x] = orig[x - 1] + orig[x + 1];
    }
    out[width - 1] = 2 * orig[width - 2];
}

void horizontalBlueLine(const int32_t* orig, int32_t width, int32_t* out) {
    // Column 1's left neighbour is column 0, which holds no blue (0).
    out[1] = (orig[0] + 6 * orig[1] + orig[3]) / 4;
    for (int32_t x = 3; x + 2 < width; x += 2) {
        out[x] = (orig[x - 2] + 6 * orig[x] + orig[x + 2]) / 4;
    }
    out[width - 1] = (2 * orig[width - 3] + 6 * orig[width - 1]) / 4;
    out[0] = 2 * orig[1];
    for (int32_t x = 2; x < width; x += 2) {
        out[x] = orig[x - 1] + orig[x + 1];
    }
}

// Needs plane 0 while it still holds the vertical sums: 800 becomes 400, and the columns between
// average their two neighbours.
void verticalFirstRedLine(const int32_t* plane0, int32_t width, int32_t* out) {
    for (int32_t x = 0; x + 2 < width; x += 2) {
        out[x] = 2 * plane0[x] / 4;
        out[x + 1] = (plane0[x] + plane0[x + 2]) / 4;
    }
    out[width - 2] = 2 * plane0[width - 2] / 4;
    out[width - 1] = 2 * plane0[width - 2] / 4;
}

void verticalFirstBlueLine(const int32_t* plane3, int32_t width, int32_t* out) {
    out[0] = 2 * plane3[1] / 4;
    out[1] = 2 * plane3[1] / 4;
    for (int32_t x = 2; x + 1 < width; x += 2) {
        out[x] = (plane3[x - 1] + plane3[x + 1]) / 4;
        out[x + 1] = 2 * plane3[x + 1] / 4;
    }
}

// Completes the 1-4-6-4-1 filter along the line: sample columns use 1, 6, 1 and the others 4, 4.
// Dividing by 16 takes eight times the scale to four, so flat 800 gives 400.
void smoothEvenColumnsLine(const int32_t* orig, int32_t width, int32_t* out) {
    out[0] = 2 * (orig[2] + 3 * orig[0]) / 16;
    for (int32_t x = 2; x + 2 < width; x += 2) {
        out[x] = (orig[x - 2] + 6 * orig[x] + orig[x + 2]) / 16;
    }
    out[width - 2] = 2 * (orig[width - 4] + 3 * orig[width - 2]) / 16;
    for (int32_t x = 1; x + 2 < width; x += 2) {
        out[x] = 4 * (orig[x - 1] + orig[x + 1]) / 16;
    }
    out[width - 1] = 8 * orig[width - 2] / 16;
}

void smoothOddColumnsLine(const int32_t* orig, int32_t width, int32_t* out) {
    // Column 1's left neighbour is column 0, which holds nothing of this colour (0).
    out[1] = (orig[0] + 6 * orig[1] + orig[3]) / 16;
    for (int32_t x = 3; x + 2 < width; x += 2) {
        out[x] = (orig[x - 2] + 6 * orig[x] + orig[x + 2]) / 16;
    }
    out[width - 1] = 2 * (orig[width - 3] + 3 * orig[width - 1]) / 16;
    out[0] = 8 * orig[1] / 16;
    for (int32_t x = 2; x < width; x += 2) {
        out[x] = 4 * (orig[x - 1] + orig[x + 1]) / 16;
    }
}

// Green is present in each column by now, so 1, 2, 1 over 2 takes flat 200 to 400; the edge
// columns are just doubled to reach the same scale.
void smoothGreenLine(const int32_t* orig, int32_t width, int32_t* out) {
    for (int32_t x = 1; x + 1 < width; ++x) {
        out[x] = (orig[x - 1] + 2 * orig[x] + orig[x + 1]) / 2;
    }
    out[0] = 2 * orig[0];
    out[width - 1] = 2 * orig[width - 1];
}

namespace {

using lanes::Lanes;
using lanes::load;
using lanes::lowest;
using lanes::magnitude;
using lanes::store;
using lanes::wrappingAdd;
using lanes::wrappingMul;
using lanes::wrappingSub;

// Index into the weight curve from the measure and the green level.
template <typename V>
inline V blendIndex(V green, V e, int32_t blendMode) {
    const V m = magnitude(e);
    if (blendMode == 1) {
        return m;
    }
    // Brighter green shrinks the index: m / 2 up to g = 16, m / 4 at 32 and m / 8 at 64. The
    // pieces meet, as (192 - 128) / 256 and (192 - 64) / 512 are both 1/4 at g = 32.
    const V g = lanes::clampTo(green >> 8, 0, 64);
    const V dark = m / 2;
    const V middle = wrappingMul(192 - 4 * g, m) >> 8;
    const V bright = wrappingMul(192 - 2 * g, m) >> 9;
    return g <= 16 ? dark : (g <= 32 ? middle : bright);
}

// An index that wrapped negative is as far off the curve as a large one.
inline int32_t weightAt(const uint8_t* weights, int32_t index) {
    return static_cast<uint32_t>(index) > 255 ? 32 : weights[static_cast<uint32_t>(index)];
}
inline Lanes weightAt(const uint8_t* weights, Lanes index) {
    Lanes out;
    for (int32_t k = 0; k < lanes::kCount; ++k) {
        out[k] = weightAt(weights, index[k]);
    }
    return out;
}

// The weight counts in 32nds: base 1000, target 1320 and weight 8 give 1080. The clamp to 16 bits
// applies even at weight 0.
template <typename V>
inline V blendToward(V base, V target, V weight) {
    const V blended = wrappingAdd(base, wrappingMul(wrappingSub(target, base), weight) / 32);
    return lanes::clampTo(blended, -32768, 32767);
}

// Moves the fully filtered red and blue toward a directional estimate. A negative measure means
// less change vertically, so the vertical-first planes are the target; otherwise it is the
// horizontal-first value still held in red and blue, which must be loaded before the store
// replaces it.
template <typename V>
inline void adaptiveAt(const AdaptiveBlendInputs& in, int32_t x, int32_t* red, int32_t* blue) {
    const V e = load<V>(in.measure + x);
    const V weight = weightAt(in.weights, blendIndex(load<V>(in.green + x), e, in.blendMode));
    const V vertical = e < 0;  // all ones where the vertical-first planes are the target
    const V red0 = load<V>(in.red + x);
    const V blue0 = load<V>(in.blue + x);
    const V redTarget = vertical ? load<V>(in.redFirst + x) : load<V>(red + x);
    const V blueTarget = vertical ? load<V>(in.blueFirst + x) : load<V>(blue + x);
    store(red + x, blendToward(red0, redTarget, weight));
    store(blue + x, blendToward(blue0, blueTarget, weight));
}

// On entry rMinusG and bMinusG hold the two filtered green planes, which are loaded first and then
// overwritten. The first case that holds wins: own green, common green, the other colour's green,
// then the lowest difference.
template <typename V>
inline void colourDifferenceAt(const int32_t* red, const int32_t* blue, const int32_t* green,
                               const int32_t* measure, bool exchange, int32_t limit, int32_t x,
                               int32_t* rMinusG, int32_t* bMinusG) {
    const V r = load<V>(red + x);
    const V b = load<V>(blue + x);
    const V g = load<V>(green + x);
    const V g1 = load<V>(rMinusG + x);
    const V g2 = load<V>(bMinusG + x);
    const V swap = (load<V>(measure + x) < limit) & (exchange ? -1 : 0);
    const V a = swap ? g2 : g1;
    const V z = swap ? g1 : g2;
    // Differences of samples at four times the scale stay inside int32; their products may not.
    const V rg = r - g;
    const V bg = b - g;
    const V ra = r - a;
    const V bz = b - z;
    const V rz = r - z;
    const V ba = b - a;
    const V d = magnitude(rg) + magnitude(bg);
    // With r = 500, a = 490, b = 300, z = 310 and g = 400, the own greens differ by 10 + 10
    // against d = 200, so the results are 10 and -10. A tie falls through to the next case.
    const V own = magnitude(ra) + magnitude(bz) < d;
    const V opposite = (wrappingMul(rz, rg) < 0) & (wrappingMul(ba, bg) < 0);
    const V crossed = magnitude(rz) + magnitude(ba) < d;
    // The comparison is signed: of 10, -50 and 20 it takes -50, not the smallest magnitude.
    const V leastR = lowest(lowest(ra, rz), rg);
    const V leastB = lowest(lowest(bz, ba), bg);
    store(rMinusG + x, own ? ra : (opposite ? rg : (crossed ? rz : leastR)));
    store(bMinusG + x, own ? bz : (opposite ? bg : (crossed ? ba : leastB)));
}

}  // namespace

void adaptiveRedBlueLine(const AdaptiveBlendInputs& in, int32_t width, int32_t* red,
                         int32_t* blue) {
    int32_t x = 0;
    for (; x + lanes::kCount <= width; x += lanes::kCount) {
        adaptiveAt<Lanes>(in, x, red, blue);
    }
    for (; x < width; ++x) {
        adaptiveAt<int32_t>(in, x, red, blue);
    }
}

// With exchange on and a threshold of 100, a measure of -150 swaps the two greens and -100 does
// not.
void colourDifferenceLine(const int32_t* red, const int32_t* blue, const int32_t* green,
                          const int32_t* measure, bool exchange, int32_t threshold, int32_t width,
                          int32_t* rMinusG, int32_t* bMinusG) {
    // The threshold is a 16-bit word; the clamp only keeps other callers defined.
    const auto limit = static_cast<int32_t>(
        std::clamp<int64_t>(-static_cast<int64_t>(threshold), INT32_MIN, INT32_MAX));
    int32_t x = 0;
    for (; x + lanes::kCount <= width; x += lanes::kCount) {
        colourDifferenceAt<Lanes>(red, blue, green, measure, exchange, limit, x, rMinusG, bMinusG);
    }
    for (; x < width; ++x) {
        colourDifferenceAt<int32_t>(red, blue, green, measure, exchange, limit, x, rMinusG,
                                    bMinusG);
    }
}

InterpolationStage::InterpolationStage(const char* name, int32_t width, int32_t /*height*/)
    : DemosaicStage(name, 5, width, 4, kInterpolationPlanes) {
    setKind(kind::kInterpolation);
}

int32_t InterpolationStage::process(int32_t firstOffset, int32_t lastOffset) {
    if (const int32_t result = prepare(); result != RESULT_OK) {
        return result;
    }
    const int32_t w = width();
    const DevelopState& state = developState();
    // Built once and kept, so later changes to parameters 5 and 6 have no effect while the table
    // exists. It reaches the member only on success, so a failed build is tried again on the next
    // call.
    if (blendWeights_ == nullptr) {
        BlockArray<uint8_t> weights = allocateBlockArray<uint8_t>(kBlendWeightCount);
        if (weights == nullptr) {
            return RESULT_NO_MEMORY;
        }
        if (const int32_t result = buildBlendWeights(state.interpolationParams[5] & 0xFF,
                                                     state.interpolationParams[6], weights.get());
            result != RESULT_OK) {
            return result;
        }
        blendWeights_ = std::move(weights);
    }
    const int32_t threshold = state.interpolationParams[1];
    const int32_t blendMode = state.interpolationParams[7];
    const bool exchange = static_cast<int16_t>(state.interpolationSelect & 0xFFFF) != 0;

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
        // Tested before a kernel touches this line; lines finished earlier in the call stay
        // written.
        if (measure == nullptr || std::find(rows, rows + 5, nullptr) != rows + 5 ||
            std::find(p, p + kInterpolationPlanes, nullptr) != p + kInterpolationPlanes) {
            return RESULT_MISSING;
        }
        interpolationVerticalLine(rows, w, ((currentLine() + o) & 1) != 0, p);
        horizontalPass(p[5], horizontalRedLine);
        horizontalPass(p[6], horizontalBlueLine);
        // These two must run before planes 0 and 3 are smoothed, which replaces the vertical sums
        // they read.
        verticalFirstRedLine(p[0], w, p[7]);
        verticalFirstBlueLine(p[3], w, p[8]);
        horizontalPass(p[0], smoothEvenColumnsLine);
        horizontalPass(p[2], smoothEvenColumnsLine);
        horizontalPass(p[1], smoothOddColumnsLine);
        horizontalPass(p[3], smoothOddColumnsLine);
        horizontalPass(p[4], smoothGreenLine);
        const AdaptiveBlendInputs blend{
            p[0], p[3], p[4], p[7], p[8], measure, blendWeights_.get(), blendMode};
        adaptiveRedBlueLine(blend, w, p[5], p[6]);
        // Planes 1 and 2 go in as filtered greens and come out as R - G and B - G, the ports
        // MedianCrCbStage reads. Red and blue come from planes 0 and 3, not from the blended
        // planes 5 and 6.
        colourDifferenceLine(p[0], p[3], p[4], measure, exchange, threshold, w, p[1], p[2]);
    }
    return RESULT_OK;
}

}  // namespace rawmill
