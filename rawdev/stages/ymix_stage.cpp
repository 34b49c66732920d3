/*
 * Mixes detail into a smooth luminance line and turns the result, with the red and blue planes,
 * into tone-curved luminance and a brightness level. start() finds the input stages, sets gains,
 * offsets and weights and builds the curve, so it must succeed before process() runs. process()
 * first fills ports 0 and 1, then reads port 0 back as the tone step's luminance and overwrites it
 * with the curved result, while the level goes to port 2. Inner columns smooth red and blue over
 * three neighbours; the first and last columns have their own arithmetic.
 */
#include "stages/ymix_stage.h"

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"
#include "stages/aperture_tables.h"

namespace rawmill {

namespace {

// One quadratic piece of the curve: d sets the base in steps of 32, p and q the linear and
// quadratic terms, and e and g shift those terms right before they are added.
struct CurveSegment {
    int32_t start;  // s
    int32_t d, p, q, g, e;
};

// The tests run in order and the first match wins, so a w[0] of 252 or more leaves nothing for the
// second segment. Starts count in units of four entries: 1008 is 4 * 252, 1920 is 4 * 480 and 3312
// is 4 * 828.
CurveSegment segmentFor(const int16_t* w, int32_t i) {
    auto params = [w](int32_t start, int first) {
        return CurveSegment{start,        w[first],     w[first + 1],
                            w[first + 2], w[first + 3], w[first + 4]};
    };
    if (i < 4 * w[0]) {
        return params(0, 1);
    }
    if (i < 1008) {
        return params(w[0], 6);
    }
    if (i < 1920) {
        return params(252, 11);
    }
    if (i < 3312) {
        return params(480, 16);
    }
    if (i < 4 * w[26]) {
        return params(828, 21);
    }
    if (i < 4 * w[32]) {
        return params(w[26], 27);
    }
    return params(w[32], 33);
}

}  // namespace

void buildLumaCurve(const int16_t* words, bool identity, uint16_t* curve) noexcept {
    for (int32_t i = 0; i < kLumaCurveEntries; ++i) {
        if (identity) {
            curve[i] = static_cast<uint16_t>(i);
            continue;
        }
        const CurveSegment s = segmentFor(words, i);
        const double x = static_cast<double>(i) - 4.0 * s.start;
        // With d 10, p 64, q 0, e 1, g 1 and x 100, h is 100, then 25, then 12, and the entry
        // becomes 320 + 12 = 332.
        int32_t h = truncToInt32(x * (s.q * x / 32768.0 + s.p / 64.0));
        if (s.e == 1) {
            h >>= 2;
        }
        if (s.g >= 1 && s.g <= 3) {
            h >>= s.g;
        }
        curve[i] = static_cast<uint16_t>(clampInt(wrapAdd(32 * s.d, h), 0, kLumaCurveEntries - 1));
    }
}

void ymixDetailLine(const int32_t* smooth, const int32_t* detail, int32_t gainA, int32_t gainB,
                    int32_t* port0, int32_t* port1, int width) noexcept {
    for (int x = 0; x < width; ++x) {
        // Smooth 1000, detail 20, gainA 12 and gainB 4 give port1 1030 and port0 1020. The
        // division rounds toward zero, so a shift would change negative detail: -9 / 8 is -1, but
        // -9 >> 3 is -2.
        const int32_t enhanced = wrapAdd(smooth[x], wrapMul(detail[x], gainA) / 8);
        port1[x] = enhanced;
        port0[x] = clampInt(wrapSub(enhanced, wrapMul(detail[x], gainB) / 8), -65535, 65534);
    }
}

namespace {

// Edge columns: truncating divisions, full offsets, no smoothing.
void toneEdgeColumn(const int32_t* red, const int32_t* blue, const uint16_t* curve,
                    const LumaMix& mix, int32_t* luma, int32_t* level, int x) {
    int32_t m = luma[x] / 8 - mix.offsetLuma;
    int32_t o = red[x] / 2 - mix.offsetRed;
    int32_t t = blue[x] / 2 - mix.offsetBlue;
    // The level uses the values before they are clamped for the curve. The factors add up to 19 +
    // 38 + 7 = 64, so with m, o and t all 4096 the sum is 262144 and the level 512.
    const int32_t sum = wrapAdd(wrapMul(19, wrapAdd(o, wrapMul(2, m))), wrapMul(7, t));
    level[x] = clampInt(sum / 512, 0, 1023);
    m = clampInt(m, 0, kLumaCurveEntries - 1);
    o = clampInt(o, 0, kLumaCurveEntries - 1);
    t = clampInt(t, 0, kLumaCurveEntries - 1);
    luma[x] =
        (mix.weightLuma * curve[m] + mix.weightRed * curve[o] + mix.weightBlue * curve[t]) / 32;
}

}  // namespace

namespace {

template <bool kSixteenBit>
void toneInterior(const int32_t* red, const int32_t* blue, const uint16_t* curve,
                  const LumaMix& mix, int32_t* luma, int32_t* level, int width) {
    const int32_t wY = mix.weightLuma, wR = mix.weightRed, wB = mix.weightBlue;
    constexpr int32_t top = kLumaCurveEntries - 1;
    for (int x = 1; x < width - 1; ++x) {
        // The offset comes off before the last halving, so it counts half as much here as in
        // toneEdgeColumn: luma 8000 with offset 100 gives 950 here and 900 there.
        const int32_t a = wrapSub(luma[x] >> 2, mix.offsetLuma) >> 1;
        const int32_t rs = wrapAdd(wrapAdd(red[x - 1], wrapMul(2, red[x])), red[x + 1]) >> 2;
        const int32_t bs = wrapAdd(wrapAdd(blue[x - 1], wrapMul(2, blue[x])), blue[x + 1]) >> 2;
        const int32_t r = wrapSub(rs, mix.offsetRed) >> 1;
        const int32_t b = wrapSub(bs, mix.offsetBlue) >> 1;
        const int32_t sum =
            wrapAdd(wrapMul(19, wrapAdd(r >> 3, wrapMul(2, a >> 3))), wrapMul(7, b >> 3));
        level[x] = clampInt(sum >> 6, 0, 1023);
        const int32_t ca = curve[clampInt(a, 0, top)];
        const int32_t cr = curve[clampInt(r, 0, top)];
        const int32_t cb = curve[clampInt(b, 0, top)];
        if constexpr (kSixteenBit) {
            luma[x] = (wY * ca + wR * cr + wB * cb) / 32;
        } else {
            // Curve values shrink to 0..255 before weighting, and each product loses its low 6
            // bits. With all three at 4000 and weights 150, 77 and 29 the products become 18688,
            // 9600 and 3584, and their sum 31872 is cut to 31744.
            luma[x] =
                ((((ca >> 5) * wY) & ~63) + (((cr >> 5) * wR) & ~63) + (((cb >> 5) * wB) & ~63)) &
                ~255;
        }
    }
}

}  // namespace

void ymixToneLineReference(const int32_t* red, const int32_t* blue, const uint16_t* curve,
                           const LumaMix& mix, bool sixteenBit, int32_t* luma, int32_t* level,
                           int width) noexcept {
    if (width <= 0) {
        return;
    }
    if (sixteenBit) {
        toneInterior<true>(red, blue, curve, mix, luma, level, width);
    } else {
        toneInterior<false>(red, blue, curve, mix, luma, level, width);
    }
    // The edge columns use the plain weighted sum whatever sixteenBit says.
    toneEdgeColumn(red, blue, curve, mix, luma, level, 0);
    if (width > 1) {
        toneEdgeColumn(red, blue, curve, mix, luma, level, width - 1);
    }
}

void ymixToneLine(const int32_t* red, const int32_t* blue, const uint16_t* curve,
                  const LumaMix& mix, bool sixteenBit, int32_t* luma, int32_t* level,
                  int width) noexcept {
    if (width <= 0) {
        return;
    }
    ymixToneInterior(red, blue, curve, mix, sixteenBit, luma, level, width);
    toneEdgeColumn(red, blue, curve, mix, luma, level, 0);
    // In a line one pixel wide, column 0 is also the last; a second call would take the already
    // curved luma as its input.
    if (width > 1) {
        toneEdgeColumn(red, blue, curve, mix, luma, level, width - 1);
    }
}

YMixStage::YMixStage(const char* name, int32_t width, int32_t height, int32_t /*unused*/,
                     int32_t outputMode, const DevelopState& state)
    : Component(name, 1, width, 4, 3), state_(state), outputMode_(outputMode) {
    (void)height;
    setKind(kind::kYMix);
}

int32_t YMixStage::start() {
    const DevelopState& state = state_;
    afilter_ = findInput(kind::kAFilter);
    smooth_ = findInput(kind::kHorLpf);
    if (afilter_ == nullptr || smooth_ == nullptr) {
        return RESULT_BAD_PARAMETER;
    }
    const bool detailOff = state.sharpnessLevel == 3;
    // At level 3 both gains are 0, so port 1 is the smooth line unchanged. Otherwise the cast
    // makes each gain an unsigned 16-bit value.
    gainA_ = detailOff ? 0 : static_cast<uint16_t>(state.filterParams[7]);
    gainB_ = detailOff ? 0 : static_cast<uint16_t>(state.filterParams[8]);
    planes_ = findInput(kind::kHokanVHProc);
    if (planes_ == nullptr) {
        return RESULT_BAD_PARAMETER;
    }
    lumaCurve_ = allocateBlockArray<uint16_t>(kLumaCurveEntries);
    if (!lumaCurve_) {
        return RESULT_NO_MEMORY;
    }
    buildLumaCurve(state.lumaMixTable, state.processingMode != 0, lumaCurve_.get());
    const uint32_t mixA = static_cast<uint32_t>(state.lumaMixA);
    // Two signed 16-bit offsets share lumaMixA: 0xFFF00010 gives red 16 and blue -16.
    mix_.offsetRed = static_cast<int16_t>(mixA & 0xFFFFu);
    mix_.offsetBlue = static_cast<int16_t>(mixA >> 16);
    mix_.offsetLuma = static_cast<int16_t>(static_cast<uint32_t>(state.lumaMixB) & 0xFFFFu);
    mix_.weightRed = state.lumaWeights[0];
    mix_.weightLuma = state.lumaWeights[1];
    mix_.weightBlue = state.lumaWeights[2];
    return RESULT_OK;
}

int32_t YMixStage::process(int32_t firstOffset, int32_t lastOffset) {
    const int w = width();
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* detail = afilter_->outputLine(o, 0);
        const int32_t* base = smooth_->outputLine(o, 0);
        int32_t* port0 = ownLine(0, o);
        int32_t* port1 = ownLine(1, o);
        if (detail == nullptr || base == nullptr || port0 == nullptr || port1 == nullptr) {
            return RESULT_MISSING;
        }
        ymixDetailLine(base, detail, gainA_, gainB_, port0, port1, w);
    }
    // Needs port 0 from the first loop and replaces it in place, so a repeat on the same line
    // would curve the luminance twice.
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* red = planes_->outputLine(o, 0);
        const int32_t* blue = planes_->outputLine(o, 3);
        int32_t* port0 = ownLine(0, o);
        int32_t* port2 = ownLine(2, o);
        if (red == nullptr || blue == nullptr || port0 == nullptr || port2 == nullptr) {
            return RESULT_MISSING;
        }
        ymixToneLine(red, blue, lumaCurve_.get(), mix_, outputMode_ == 2, port0, port2, w);
    }
    return RESULT_OK;
}

}  // namespace rawmill
