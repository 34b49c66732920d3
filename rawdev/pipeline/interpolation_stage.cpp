#include "pipeline/interpolation_stage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pipeline/develop_state.h"
#include "pipeline/fixed_arith.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

// Inputs are white-balanced samples (|v| < 2^22): the filter sums below stay far inside int32.
// Only the products of differences in passes 5 and 6 can leave it; they wrap.

namespace rawmill {

namespace {

// |a|, with |INT32_MIN| wrapping to itself.
inline int32_t wrapAbs(int32_t a) {
    return a < 0 ? wrapSub(0, a) : a;
}

}  // namespace

int32_t buildBlendWeights(int32_t shift, int32_t start, uint8_t* weights) {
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
        p1[x] = 0;
        p3[x] = 0;
        blue[x] = 0;
        p0[x1] = 0;
        p2[x1] = 0;
        red[x1] = 0;
    }
}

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

void smoothGreenLine(const int32_t* orig, int32_t width, int32_t* out) {
    for (int32_t x = 1; x + 1 < width; ++x) {
        out[x] = (orig[x - 1] + 2 * orig[x] + orig[x + 1]) / 2;
    }
    out[0] = 2 * orig[0];
    out[width - 1] = 2 * orig[width - 1];
}

void adaptiveRedBlueLine(const AdaptiveBlendInputs& in, int32_t width, int32_t* red,
                         int32_t* blue) {
    for (int32_t x = 0; x < width; ++x) {
        const int32_t g = std::clamp(in.green[x] >> 8, 0, 64);
        const int32_t e = in.measure[x];
        const int32_t magnitude = wrapAbs(e);
        int32_t index = magnitude;
        if (in.blendMode != 1) {
            if (g <= 16) {
                index = magnitude / 2;
            } else if (g <= 32) {
                index = wrapMul(192 - 4 * g, magnitude) >> 8;
            } else {
                index = wrapMul(192 - 2 * g, magnitude) >> 9;
            }
        }
        // An index that wrapped negative is as far off the curve as a large one.
        const int32_t weight =
            static_cast<uint32_t>(index) > 255 ? 32 : in.weights[static_cast<uint32_t>(index)];
        const int32_t r0 = in.red[x];
        const int32_t b0 = in.blue[x];
        const int32_t redTarget = e < 0 ? in.redFirst[x] : red[x];
        const int32_t blueTarget = e < 0 ? in.blueFirst[x] : blue[x];
        const int32_t r = wrapAdd(r0, wrapMul(wrapSub(redTarget, r0), weight) / 32);
        const int32_t b = wrapAdd(b0, wrapMul(wrapSub(blueTarget, b0), weight) / 32);
        red[x] = std::clamp(r, -32768, 32767);
        blue[x] = std::clamp(b, -32768, 32767);
    }
}

void colourDifferenceLine(const int32_t* red, const int32_t* blue, const int32_t* green,
                          const int32_t* measure, bool exchange, int32_t threshold, int32_t width,
                          int32_t* rMinusG, int32_t* bMinusG) {
    const int64_t limit = -static_cast<int64_t>(threshold);
    for (int32_t x = 0; x < width; ++x) {
        const int32_t r = red[x];
        const int32_t b = blue[x];
        const int32_t g = green[x];
        const bool swap = exchange && measure[x] < limit;
        const int32_t a = swap ? bMinusG[x] : rMinusG[x];
        const int32_t z = swap ? rMinusG[x] : bMinusG[x];
        const int32_t rg = r - g;
        const int32_t bg = b - g;
        const int32_t ra = r - a;
        const int32_t bz = b - z;
        const int32_t rz = r - z;
        const int32_t ba = b - a;
        const int32_t d = std::abs(rg) + std::abs(bg);
        int32_t outR;
        int32_t outB;
        if (std::abs(ra) + std::abs(bz) < d) {
            outR = ra;
            outB = bz;
        } else if (wrapMul(rz, rg) < 0 && wrapMul(ba, bg) < 0) {
            outR = rg;
            outB = bg;
        } else if (std::abs(rz) + std::abs(ba) < d) {
            outR = rz;
            outB = ba;
        } else {
            outR = std::min({ra, rz, rg});
            outB = std::min({bz, ba, bg});
        }
        rMinusG[x] = outR;
        bMinusG[x] = outB;
    }
}

InterpolationStage::InterpolationStage(const char* name, int32_t width, int32_t /*height*/)
    : Component(name, 5, width, 4, kInterpolationPlanes) {
    setKind(kind::kInterpolation);
}

int32_t InterpolationStage::process(int32_t firstOffset, int32_t lastOffset) {
    Component* balance = findInput(kind::kWhiteBalance);
    Component* vhDiff = findInput(kind::kVHDiff);
    if (balance == nullptr || vhDiff == nullptr) {
        return RESULT_MISSING;
    }
    const int32_t w = width();
    if (w < 4 || (w & 1) != 0) {
        return RESULT_BAD_PARAMETER;
    }
    const DevelopState& state = developState();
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
    if (scratch_ == nullptr) {
        scratch_ = allocateBlockArray<int32_t>(static_cast<size_t>(w));
        if (scratch_ == nullptr) {
            return RESULT_NO_MEMORY;
        }
    }
    const int32_t threshold = state.interpolationParams[1];
    const int32_t blendMode = state.interpolationParams[7];
    const bool exchange = static_cast<int16_t>(state.interpolationSelect & 0xFFFF) != 0;
    int32_t* scratch = scratch_.get();
    const size_t lineBytes = static_cast<size_t>(w) * sizeof(int32_t);
    const auto horizontal = [&](int32_t* plane, void (*kernel)(const int32_t*, int32_t, int32_t*)) {
        std::memcpy(scratch, plane, lineBytes);
        kernel(scratch, w, plane);
    };

    // Each line depends only on input lines and its own planes, so the six passes can run line
    // by line with the same result as pass by pass.
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* rows[5];
        for (int32_t d = -2; d <= 2; ++d) {
            rows[d + 2] = balance->outputLine(o + d, 0);
        }
        const int32_t* measure = vhDiff->outputLine(o, 0);
        int32_t* p[kInterpolationPlanes];
        for (int32_t port = 0; port < kInterpolationPlanes; ++port) {
            p[port] = ownLine(port, o);
        }
        if (measure == nullptr || std::find(rows, rows + 5, nullptr) != rows + 5 ||
            std::find(p, p + kInterpolationPlanes, nullptr) != p + kInterpolationPlanes) {
            return RESULT_MISSING;
        }
        interpolationVerticalLine(rows, w, ((currentLine() + o) & 1) != 0, p);
        horizontal(p[5], horizontalRedLine);
        horizontal(p[6], horizontalBlueLine);
        verticalFirstRedLine(p[0], w, p[7]);
        verticalFirstBlueLine(p[3], w, p[8]);
        horizontal(p[0], smoothEvenColumnsLine);
        horizontal(p[2], smoothEvenColumnsLine);
        horizontal(p[1], smoothOddColumnsLine);
        horizontal(p[3], smoothOddColumnsLine);
        horizontal(p[4], smoothGreenLine);
        const AdaptiveBlendInputs blend{
            p[0], p[3], p[4], p[7], p[8], measure, blendWeights_.get(), blendMode};
        adaptiveRedBlueLine(blend, w, p[5], p[6]);
        colourDifferenceLine(p[0], p[3], p[4], measure, exchange, threshold, w, p[1], p[2]);
    }
    return RESULT_OK;
}

}  // namespace rawmill
