/*
 * Scales two colour-difference lines down according to a level mixed from luminance and two colour
 * planes, and outputs an offset-corrected luminance line beside them. The amount comes from a
 * falling curve of up to four stretches, built once at start from parameter words and the strength
 * setting. The process step then only fetches lines and calls the line function, so strength has
 * to be set before start, and start has to succeed before process.
 */
#include "stages/chroma_suppress_stage.h"

#include <algorithm>
#include <cmath>

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "pipeline/wrapping_arith.h"

namespace rawmill {

namespace {

struct SlopeCode {
    int16_t code;
    double first;  // slope of the first falling segment
};

// The second segment falls four times as steeply as the first for every code.
constexpr SlopeCode kSlopeCodes[] = {
    {0, 0.0},         {1, -1.0 / 16.0}, {2, -1.0 / 32.0}, {4, -1.0 / 8.0},   {5, -3.0 / 16.0},
    {6, -5.0 / 32.0}, {7, -3.0 / 32.0}, {8, -1.0 / 4.0},  {11, -7.0 / 32.0},
};

// Returns null for a code not in the table, such as 3, 9 or 10; the curve builder turns that into
// RESULT_BAD_PARAMETER.
const SlopeCode* findSlope(int16_t code) {
    for (const SlopeCode& s : kSlopeCodes) {
        if (s.code == code) {
            return &s;
        }
    }
    return nullptr;
}

// Writes value(j) into entries first..last, keeping to the table.
template <typename F>
void fillLevels(int32_t* curve, int64_t first, int64_t last, F value) {
    // The bounds are 64-bit so that callers can add 1 to any 32-bit limit without overflow. A
    // range that is reversed or lies outside the table writes nothing.
    const int64_t lo = std::max<int64_t>(first, 0);
    const int64_t hi = std::min<int64_t>(last, kSuppressionLevels - 1);
    for (int64_t j = lo; j <= hi; ++j) {
        curve[j] = value(static_cast<double>(j));
    }
}

inline int32_t suppressedDifference(int32_t d, int32_t gain, int32_t t) {
    const int32_t g = wrapMul(gain, t) >> 7;
    // Computes about d * g / 128, rounded to the nearest multiple of 4 with ties going up. With
    // gain 128 and t 127, d = 1000 gives 250 * 127 >> 5 = 992, which stays 992; an intermediate
    // 994 would become 996.
    return ((((wrapMul(d >> 2, g) >> 5) & ~1) + 2) & ~3);
}

// Horizontal 1-2-1 sum of a colour plane minus its offset, in 1/64 steps.
inline int32_t colourLevel(const int32_t* v, int32_t x, int32_t offset) {
    // Reads both neighbours, so x must be an inner column. The offset is taken from the sum, whose
    // weights total 4, not from a single sample.
    const int32_t sum = wrapAdd(wrapAdd(v[x - 1], wrapMul(2, v[x])), v[x + 1]);
    return wrapSub(sum, offset) / 64;
}

}  // namespace

int32_t buildSuppressionCurve(const ChromaSuppressWords& p, float strength, int32_t* curve) {
    // This word is only range-checked here; it does not shape the curve.
    if (p[4] < 0 || p[4] > 3) {
        return RESULT_BAD_PARAMETER;
    }
    // The words are in reverse order: p[5] selects the second segment and p[6] the first.
    const SlopeCode* second = findSlope(p[5]);
    const SlopeCode* first = findSlope(p[6]);
    if (second == nullptr || first == nullptr) {
        return RESULT_BAD_PARAMETER;
    }
    const double slope1 = first->first;
    const double slope2 = 4.0 * second->first;
    // Gives the end of the first segment. Unless p[9] is 1, bit 9 is forced on: p[7] = 64 gives
    // 1024, which becomes 1536.
    int32_t x1 = (p[7] & 0xFFF) * 16;
    if (p[9] != 1) {
        x1 |= 512;
    }
    const double y1 = static_cast<uint16_t>(p[8]);
    // Both intercepts are chosen so that the two lines meet at (x1, y1).
    const double icpt1 = y1 - x1 * slope1;
    const double icpt2 = y1 - x1 * slope2;
    // An end below 512 is replaced by the last level, which leaves the third segment empty.
    const int32_t x2 = p[10] >= 512 ? p[10] : kSuppressionLevels - 1;
    const int32_t y2 = truncToInt32(x2 * slope2 + icpt2);
    const double slope3 = -static_cast<double>(static_cast<uint16_t>(p[11])) / 8.0;
    // Starts the third line from the truncated y2, so it joins the second at x2.
    const double icpt3 = y2 - x2 * slope3;
    // The level where the first line reaches 128. With slope -1/16, x1 = 1536 and y1 = 64, the
    // intercept is 160 and i0 is 512; from there the curve falls to 64 at 1536. A zero slope has
    // no such crossing, so the flat part shrinks to level 0.
    const int32_t i0 = slope1 != 0.0 ? truncToInt32((128.0 - icpt1) / slope1) : 0;

    // Keep the order of the four fills: when i0 lies beyond x1 the ranges overlap, and the later
    // fill has to win.
    fillLevels(curve, 0, i0, [](double) { return 127; });
    fillLevels(curve, int64_t{i0} + 1, x1,
               [&](double j) { return std::min(truncToInt32(j * slope1 + icpt1), 127); });
    fillLevels(curve, int64_t{x1} + 1, x2,
               [&](double j) { return std::max(truncToInt32(j * slope2 + icpt2), 0); });
    fillLevels(curve, int64_t{x2} + 1, kSuppressionLevels - 1,
               [&](double j) { return std::max(truncToInt32(j * slope3 + icpt3), 0); });

    if (strength != 0.0f) {
        // Compress toward level 0 in place: entry m is read before any write reaches it.
        double r = 0.0;
        for (int32_t m = 0; m < kSuppressionLevels; ++m) {
            // At strength 0.5 the targets run 0, 0, 1, 1, 2, 2, and the last write wins, so entry
            // 1 ends up with old entry 3. Reading ahead of the writes holds only for strengths up
            // to 1.
            const int32_t target = truncToInt32(r);
            if (target >= 0 && target < kSuppressionLevels) {
                curve[target] = curve[m];
            }
            r += static_cast<double>(strength);
        }
        // The tail left over by the compression becomes 0, which removes the colour difference
        // entirely at those levels.
        fillLevels(curve, truncToInt32(r), kSuppressionLevels - 1, [](double) { return 0; });
    }
    return RESULT_OK;
}

void chromaSuppressLineReference(const ChromaSuppressInputs& in, const ChromaSuppressOutputs& out,
                                 const int32_t* curve, const ChromaGains& gains,
                                 const ChromaOffsets& offsets, bool weightedLevel, int32_t width) {
    if (width <= 0) {
        return;
    }
    // The end columns lack a neighbour for the 1-2-1 sum, so their differences are set to 0 while
    // luminance is still written. At width 1 the same column is simply written twice.
    for (int32_t x : {int32_t{0}, width - 1}) {
        out.redDifference[x] = 0;
        out.blueDifference[x] = 0;
        out.luma[x] = wrapSub(in.lowPass[x], offsets.luma);
    }
    for (int32_t x = 1; x < width - 1; ++x) {
        const int32_t luma = wrapSub(in.lowPass[x], offsets.luma);
        out.luma[x] = luma;
        const int32_t k = luma / 64;
        const int32_t f = colourLevel(in.red, x, offsets.red);
        const int32_t h = colourLevel(in.blue, x, offsets.blue);
        // Each divisor equals the sum of its weights, 38 + 19 + 7 = 64 or 1 + 2 + 1 = 4, so either
        // choice is a true average.
        const int32_t level =
            weightedLevel ? wrapAdd(wrapAdd(wrapMul(38, k), wrapMul(19, f)), wrapMul(7, h)) / 64
                          : wrapAdd(wrapAdd(k, wrapMul(2, h)), f) / 4;
        const int32_t t = curve[clampInt(level, 0, kSuppressionLevels - 1)];
        const int32_t dr = in.redDifference[x];
        const int32_t db = in.blueDifference[x];
        const int32_t gr = dr > 0 ? gains.redPositive : gains.redOther;
        const int32_t gb = db > 0 ? gains.bluePositive : gains.blueOther;
        out.redDifference[x] = suppressedDifference(dr, gr, t);
        out.blueDifference[x] = suppressedDifference(db, gb, t);
    }
}

ChromaSuppressStage::ChromaSuppressStage(const char* name, int32_t width, int32_t /*height*/,
                                         const DevelopState& state)
    : Component(name, 1, width, 4, 3), state_(state) {
    setKind(kind::kChromaSuppress);
}

int32_t ChromaSuppressStage::setStrength(int32_t s) {
    if (s > 20 || s < -20) {
        return RESULT_BAD_PARAMETER;
    }
    if (s < 0) {
        // Maps -10 to 0.5 and -20 to 0.25, so a negative setting always gives a factor below 1, as
        // the in-place compression requires. The curve is built in start, so a later call does not
        // change it.
        strength_ = static_cast<float>(std::pow(2.0, s / 10.0));
    }
    return RESULT_OK;
}

int32_t ChromaSuppressStage::start() {
    // Only the first three slots are searched: the stage's own inputs sit there.
    for (int slot = 2; slot >= 0; --slot) {
        // Slots are visited from 2 down to 0, so the lowest slot wins if two hold the same kind.
        // Empty slots are skipped; a kind not found is reported after the loop.
        Component* c = input(slot);
        if (c == nullptr) {
            continue;
        }
        if (c->kind() == kind::kMatrix4x3) {
            matrix_ = c;
        } else if (c->kind() == kind::kHorLpf) {
            lowPass_ = c;
        } else if (c->kind() == kind::kHokanVHProc) {
            hokan_ = c;
        }
    }
    if (matrix_ == nullptr || lowPass_ == nullptr || hokan_ == nullptr) {
        return RESULT_MISSING;
    }

    const DevelopState& state = state_;
    // Joins three parameter arrays into one word list: gains from index 0, curve words from 4, and
    // the level weighting switch and offsets from 12.
    ChromaSuppressWords p{};
    std::copy(std::begin(state.chromaSuppressParams), std::end(state.chromaSuppressParams),
              p.begin());
    std::copy(std::begin(state.chromaSuppressLevels), std::end(state.chromaSuppressLevels),
              p.begin() + 4);
    std::copy(std::begin(state.chromaSuppressCurve), std::end(state.chromaSuppressCurve),
              p.begin() + 12);

    BlockArray<int32_t> curve = allocateBlockArray<int32_t>(kSuppressionLevels);
    if (!curve) {
        return RESULT_NO_MEMORY;
    }
    if (const int32_t result = buildSuppressionCurve(p, strength_, curve.get());
        result != RESULT_OK) {
        return result;
    }
    // Replaces the old curve only once the new one is complete, so a rejected parameter leaves it
    // untouched.
    curve_ = std::move(curve);
    // A gain of 128 is unity because the product is shifted right by 7; in this mode the curve
    // alone sets the suppression.
    gains_ = state.processingMode == 1 ? ChromaGains{128, 128, 128, 128}
                                       : ChromaGains{p[0], p[1], p[2], p[3]};
    // The initialisers follow the member order of ChromaOffsets, hence p[17] before p[16].
    offsets_ = ChromaOffsets{chromaOffset(p[17]), chromaOffset(p[16]), chromaOffset(p[18])};
    weighted_ = p[12] != 0;
    return RESULT_OK;
}

int32_t ChromaSuppressStage::process(int32_t firstOffset, int32_t lastOffset) {
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const ChromaSuppressInputs in{matrix_->outputLine(o, 1), matrix_->outputLine(o, 2),
                                      lowPass_->outputLine(o, 0), hokan_->outputLine(o, 0),
                                      hokan_->outputLine(o, 3)};
        const ChromaSuppressOutputs out{ownLine(0, o), ownLine(1, o), ownLine(2, o)};
        // All eight lines are checked before any is used; lines of earlier offsets stay written
        // when this returns.
        if (!in.redDifference || !in.blueDifference || !in.lowPass || !in.red || !in.blue ||
            !out.redDifference || !out.blueDifference || !out.luma) {
            return RESULT_MISSING;
        }
        chromaSuppressLine(in, out, curve_.get(), gains_, offsets_, weighted_, width());
    }
    return RESULT_OK;
}

}  // namespace rawmill
