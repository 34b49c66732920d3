/*
 * Produces the luminance Y in one of two ways. Standard processing only rescales the toned
 * luminance. Full processing first adds the aperture sum, weighted through one of two gain tables
 * chosen by its sign, and then lowers Y where the colour differences exceed their thresholds.
 * start() finds the inputs and builds the tables from the development parameters; process() relies
 * on them and runs the two steps in that order, the second working in place on the lines the first
 * wrote.
 */
#include "stages/ymain_stage.h"

#include <utility>

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"
#include "stages/aperture_tables.h"

namespace rawmill {

// The result is in 1/256 units, since the table builder divides by 256: a high half of 384 means
// 1.5 times, and 256 is unity.
int32_t overallApertureGain(int32_t yMainGain) noexcept {
    const auto word = static_cast<uint32_t>(yMainGain);
    if ((word & 0xFFFFu) == 1u) {
        return 256;
    }
    return static_cast<int16_t>(word >> 16);
}

namespace {

// (V * (base + (-slope * (i - from)) / 16)) / 256 in 32-bit wrapping arithmetic.
uint16_t gainEntry(int32_t v, int32_t base, int32_t slope, int32_t i, int32_t from) {
    // The gain falls by slope/16 per level past the start of the segment. With v = 256, base 100,
    // slope 8 and i 20 levels past the start, the fall is -10 and the entry 90.
    const int32_t fall = wrapMul(wrapSub(0, slope), wrapSub(i, from)) / 16;
    return static_cast<uint16_t>(wrapMul(v, wrapAdd(base, fall)) / 256);
}

}  // namespace

// Fills the table in three straight segments split at k1 and k2, then caps it at the dark and
// bright ends. The segments cover all entries even if k2 lies below k1: the middle one is then
// empty and the last overwrites from k2 on.
void buildApertureGainTable(const int16_t* q, int32_t v, uint16_t* table) noexcept {
    constexpr int32_t n = kApertureGainEntries;
    // Codes 8 to 15 give 32 to 144 in steps of 16, codes 0 to 7 carry on with 160 to 384 in steps
    // of 32.
    const int32_t k1 = q[9] < 8 ? (q[9] + 5) * 32 : (q[9] - 6) * 16;
    // Same code order as k1: 8 to 15 give 128 to 352 and 0 to 7 give 384 to 608, in steps of 32.
    const int32_t k2 = q[10] < 8 ? (q[10] + 12) * 32 : (q[10] - 4) * 32;
    // Codes other than 1, 2 and 3 give 0, which switches the ramp off; the roll-off code works
    // alike.
    const int32_t ramp = q[4] == 1 ? 16 : q[4] == 2 ? 8 : q[4] == 3 ? 4 : 0;
    const int32_t rollOff = q[5] == 1 ? -4 : q[5] == 2 ? -2 : q[5] == 3 ? -1 : 0;
    const int32_t rollOffEnd = q[6] == 0 ? 1024 : (q[6] + 24) * 32;

    for (int32_t i = 0; i < std::min(k1, n); ++i) {
        table[i] = gainEntry(v, q[0], q[1], i, 0);
    }
    for (int32_t i = std::max(k1, 0); i < std::min(k2, n); ++i) {
        table[i] = gainEntry(v, q[7], q[2], i, k1);
    }
    for (int32_t i = std::max(k2, 0); i < n; ++i) {
        table[i] = gainEntry(v, q[8], q[3], i, k2);
    }

    // The ramp limits the gain of the darkest levels from below.
    if (ramp != 0) {
        // The cap starts at 0 and climbs by ramp * v / 256 per level until it meets the curve.
        // With v = 256, ramp 16 and a curve at 100, entries 0 to 6 become 0, 16, ... 96 and entry
        // 7 stays 100. t keeps the undivided sum so that fractions are not lost.
        int32_t t = 0;
        for (int32_t j = 0; j < n; ++j) {
            const int32_t limit = t / 256;
            if (table[j] <= limit) {
                break;
            }
            table[j] = static_cast<uint16_t>(limit);
            t = wrapAdd(t, wrapMul(ramp, v));
        }
    }

    // The roll-off lowers the gain of the brightest levels.
    if (rollOff != 0) {
        int32_t j = n - 1;
        // With q[6] = 1 the end is 800: entries 801 to 1023 become 0 and the walk down starts at
        // 800. With q[6] = 0 the end is 1024, so nothing is zeroed here.
        if (rollOffEnd < n - 1) {
            for (int32_t i = std::max(rollOffEnd + 1, 0); i < n; ++i) {
                table[i] = 0;
            }
            j = rollOffEnd;
        }
        for (; j > 512; --j) {
            // The cap is 0 at the end level and grows going down. For end 800, rollOff -4 and v =
            // 256 it is 10 at level 790. The walk stops where the curve is already no higher, and
            // at level 512 at the latest.
            const int32_t fall = wrapMul(rollOff, wrapSub(j, rollOffEnd)) / 4;
            const int32_t limit = wrapMul(v, fall) / 256;
            if (table[j] <= limit) {
                break;
            }
            table[j] = static_cast<uint16_t>(limit);
        }
    }
}

// Each entry is 8 * base plus a rise of slope / 2 per level past start, held between 8 * base and
// 8 * (base + range). With start 100, base 2, range 10, slope 4 and shift 0, entry 100 is 16,
// entry 110 is 36, and the ceiling of 96 is reached at 140.
void buildLumaDarkeningTable(const uint16_t* words, int16_t* table) noexcept {
    // The words are 0..65535, so 8 times one of them still fits; their products may wrap.
    const int32_t start = words[0], base = words[1], range = words[2], slope = words[3];
    // The remainder keeps the count in 0..31, as a shift of a 32-bit value requires; a word of 33
    // shifts by 1.
    const int32_t shift = words[4] % 32;
    const int32_t lo = 8 * base;
    const int32_t hi = 8 * base + 8 * range;
    for (int32_t i = 0; i < kLumaDarkeningEntries; ++i) {
        const int32_t rise = wrapSub(wrapMul(8 * slope, i), wrapMul(8 * start, slope)) / 16;
        table[i] = wrap16(clampInt(wrapAdd(8 * base, rise >> shift), lo, hi));
    }
}

void ymainPlainLine(const int32_t* toned, bool sixteenBit, int32_t* y, int width) noexcept {
    if (sixteenBit) {
        for (int x = 0; x < width; ++x) {
            y[x] = clampInt(toned[x] / 8, 0, 8191);
        }
    } else {
        for (int x = 0; x < width; ++x) {
            // A toned value of 10000 gives 39 * 32 = 1248 here, against 1250 in the 16-bit form.
            y[x] = 32 * clampInt(toned[x] / 256, 0, 255);
        }
    }
}

namespace {

template <bool kSixteenBit>
int32_t apertureY(int32_t sum, int32_t g, int32_t toned) {
    if constexpr (kSixteenBit) {
        // The sum is within -4096..4095 and the gain at most 65535, so the product fits int32. The
        // correction is limited before the toned value is added, and the total is limited again.
        return clampInt(clampInt((sum * g) >> 5, -16384, 16383) + toned / 8, 0, 8191);
    } else {
        // Five more bits of shift than above match the scale that is 32 times coarser: sum 100
        // with gain 256 gives 25 here and 800 there.
        return clampInt(clampInt((sum * g) >> 10, -512, 511) + toned / 256, 0, 255);
    }
}

// One column; `k` is the brightness level chosen for it.
template <bool kSixteenBit>
void apertureColumn(const ApertureSignals& ap, int32_t k, const int32_t* toned,
                    const uint16_t* positiveGain, const uint16_t* negativeGain, int32_t* y, int x) {
    const int32_t sum = clampInt(
        wrapAdd(wrapAdd(ap.horizontal0[x], ap.horizontal1[x]), wrapAdd(ap.vertical[x], ap.band[x])),
        -4096, 4095);
    // The level comes clipped to 0..1023 from the mixing stage; the limit only guards the table.
    k = clampInt(k, 0, kApertureGainEntries - 1);
    // A sum of 0 takes the negative table, which makes no difference because the product is 0.
    const int32_t g = sum > 0 ? positiveGain[k] : negativeGain[k];
    y[x] = apertureY<kSixteenBit>(sum, g, toned[x]);
}

template <bool kSixteenBit>
void apertureInterior(const ApertureSignals& ap, const int32_t* level, const int32_t* toned,
                      const uint16_t* positiveGain, const uint16_t* negativeGain, int32_t* y,
                      int width) {
    for (int x = 2; x < width - 2; ++x) {
        // Together with the next line this weights five levels 1, 2, 2, 2, 1 and divides by 8, so
        // a flat level is kept while single-pixel noise has less say in the choice of gain.
        const int32_t centre = wrapAdd(wrapAdd(level[x - 1], level[x]), level[x + 1]);
        const int32_t k = wrapAdd(wrapAdd(level[x - 2], level[x + 2]), wrapMul(2, centre)) / 8;
        apertureColumn<kSixteenBit>(ap, k, toned, positiveGain, negativeGain, y, x);
    }
}

// Columns 0, 1, W-2 and W-1 take their own level.
template <bool kSixteenBit>
void apertureEdges(const ApertureSignals& ap, const int32_t* level, const int32_t* toned,
                   const uint16_t* positiveGain, const uint16_t* negativeGain, int32_t* y,
                   int width) {
    for (int x : {0, 1, width - 2, width - 1}) {
        // On lines narrower than four columns some of these positions fall outside or coincide.
        // The test drops the former; a repeated column just gets the same value again, as y is not
        // read.
        if (x >= 0 && x < width) {
            apertureColumn<kSixteenBit>(ap, level[x], toned, positiveGain, negativeGain, y, x);
        }
    }
}

}  // namespace

void ymainApertureLineReference(const ApertureSignals& ap, const int32_t* level,
                                const int32_t* toned, const uint16_t* positiveGain,
                                const uint16_t* negativeGain, bool sixteenBit, int32_t* y,
                                int width) noexcept {
    if (sixteenBit) {
        apertureInterior<true>(ap, level, toned, positiveGain, negativeGain, y, width);
        apertureEdges<true>(ap, level, toned, positiveGain, negativeGain, y, width);
    } else {
        apertureInterior<false>(ap, level, toned, positiveGain, negativeGain, y, width);
        apertureEdges<false>(ap, level, toned, positiveGain, negativeGain, y, width);
    }
}

void ymainApertureLine(const ApertureSignals& ap, const int32_t* level, const int32_t* toned,
                       const uint16_t* positiveGain, const uint16_t* negativeGain, bool sixteenBit,
                       int32_t* y, int width) noexcept {
    // The vector part leaves out two columns at either end because its level average reaches two
    // columns each way. The edge code is shared with the reference form, so those columns agree.
    ymainApertureInterior(ap, level, toned, positiveGain, negativeGain, sixteenBit, y, width);
    if (sixteenBit) {
        apertureEdges<true>(ap, level, toned, positiveGain, negativeGain, y, width);
    } else {
        apertureEdges<false>(ap, level, toned, positiveGain, negativeGain, y, width);
    }
}

int32_t darkeningThreshold(uint16_t word) noexcept {
    return 32 * (word == 3 ? 4 : word);
}

namespace {

template <bool kSixteenBit>
void darkenLine(const int32_t* cr, const int32_t* cb, const int16_t* blueTable,
                const int16_t* redTable, int32_t thresholdBlue, int32_t thresholdRed, int32_t* y,
                int width) {
    // Works in place: the table index and the base are both taken from y[x] before it is replaced.
    // In the 8-bit form a line must pass here only once, since each pass multiplies by 32.
    for (int x = 0; x < width; ++x) {
        const int32_t eb = cb[x] > thresholdBlue ? cb[x] - thresholdBlue : 0;
        const int32_t er = cr[x] > thresholdRed ? cr[x] - thresholdRed : 0;
        // Y is 0..8191 (16-bit form) or 0..255 (8-bit form) from step 1.
        const int32_t k = clampInt(kSixteenBit ? y[x] / 32 : y[x], 0, kLumaDarkeningEntries - 1);
        const int32_t base = kSixteenBit ? y[x] : wrapMul(32, y[x]);
        // With Y = 3200 in the 16-bit form k is 100; a table entry of 64 and an excess of 160 give
        // 80 / 8 = 10, so Y drops to 3190. An 8-bit Y of 100 leads to the same result.
        const int32_t blue = (wrapMul(blueTable[k], eb) / 128) / 8;
        const int32_t red = (wrapMul(redTable[k], er) / 128) / 8;
        const int32_t v = wrapSub(wrapSub(base, blue), red);
        y[x] = v < 0 ? 0 : v;
    }
}

}  // namespace

void ymainDarkenLineReference(const int32_t* cr, const int32_t* cb, const int16_t* blueTable,
                              const int16_t* redTable, int32_t thresholdBlue, int32_t thresholdRed,
                              bool sixteenBit, int32_t* y, int width) noexcept {
    if (sixteenBit) {
        darkenLine<true>(cr, cb, blueTable, redTable, thresholdBlue, thresholdRed, y, width);
    } else {
        darkenLine<false>(cr, cb, blueTable, redTable, thresholdBlue, thresholdRed, y, width);
    }
}

YMainStage::YMainStage(const char* name, int32_t width, int32_t /*height*/, int32_t /*unused*/,
                       int32_t outputMode, const DevelopState& state)
    : Component(name, 1, width, 4, 1), state_(state), outputMode_(outputMode) {
    setKind(kind::kYMain);
}

int32_t YMainStage::start() {
    const DevelopState& state = state_;
    mix_ = findInput(kind::kYMix);
    hApc_ = findInput(kind::kHApc);
    rApc_ = findInput(kind::kRApc);
    vApc_ = findInput(kind::kVApc);
    // All four inputs are required even for standard processing, which reads only the mixing
    // stage.
    if (mix_ == nullptr || hApc_ == nullptr || rApc_ == nullptr || vApc_ == nullptr) {
        return RESULT_BAD_PARAMETER;
    }
    plain_ = state.processingMode != 0;
    if (plain_) {
        return RESULT_OK;
    }
    // The overall gain is worked into both tables here, leaving one table lookup and one
    // multiplication per pixel.
    const int32_t v = overallApertureGain(state.yMainGain);
    positiveApertureGain_ = allocateBlockArray<uint16_t>(kApertureGainEntries);
    negativeApertureGain_ = allocateBlockArray<uint16_t>(kApertureGainEntries);
    if (!positiveApertureGain_ || !negativeApertureGain_) {
        return RESULT_NO_MEMORY;
    }
    // Words 50 to 60 describe the gain for positive sums, 61 to 71 the gain for the others.
    buildApertureGainTable(state.apertureParams + 50, v, positiveApertureGain_.get());
    buildApertureGainTable(state.apertureParams + 61, v, negativeApertureGain_.get());

    // Looked up only now because standard processing returns above and can do without the colour
    // stage.
    colour_ = findInput(kind::kColorSystem);
    if (colour_ == nullptr) {
        return RESULT_BAD_PARAMETER;
    }
    uint16_t words[12];
    for (int i = 0; i < 12; ++i) {
        // Word 0 is the blue threshold and 1 to 5 the blue table; word 6 and 7 to 11 are the same
        // for red.
        words[i] = static_cast<uint16_t>(state.yMainParams[i]);
    }
    blueLumaTable_ = allocateBlockArray<int16_t>(kLumaDarkeningEntries);
    redLumaTable_ = allocateBlockArray<int16_t>(kLumaDarkeningEntries);
    if (!blueLumaTable_ || !redLumaTable_) {
        return RESULT_NO_MEMORY;
    }
    buildLumaDarkeningTable(words + 1, blueLumaTable_.get());
    buildLumaDarkeningTable(words + 7, redLumaTable_.get());
    thresholdBlue_ = darkeningThreshold(words[0]);
    thresholdRed_ = darkeningThreshold(words[6]);
    return RESULT_OK;
}

int32_t YMainStage::process(int32_t firstOffset, int32_t lastOffset) {
    const int w = width();
    const bool sixteenBit = outputMode_ == 2;
    if (plain_) {
        for (int32_t o = firstOffset; o <= lastOffset; ++o) {
            const int32_t* toned = mix_->outputLine(o, 0);
            int32_t* y = ownLine(0, o);
            if (toned == nullptr || y == nullptr) {
                return RESULT_MISSING;
            }
            ymainPlainLine(toned, sixteenBit, y, w);
        }
        return RESULT_OK;
    }
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const ApertureSignals aperture{hApc_->outputLine(o, 0), hApc_->outputLine(o, 1),
                                       vApc_->outputLine(o, 0), rApc_->outputLine(o, 0)};
        const int32_t* toned = mix_->outputLine(o, 0);
        // Port 2 of the mixing stage carries the brightness level that selects the gain, port 0
        // the toned luminance.
        const int32_t* level = mix_->outputLine(o, 2);
        int32_t* y = ownLine(0, o);
        if (aperture.horizontal0 == nullptr || aperture.horizontal1 == nullptr ||
            aperture.vertical == nullptr || aperture.band == nullptr || toned == nullptr ||
            level == nullptr || y == nullptr) {
            return RESULT_MISSING;
        }
        ymainApertureLine(aperture, level, toned, positiveApertureGain_.get(),
                          negativeApertureGain_.get(), sixteenBit, y, w);
    }
    // Darkening needs the finished Y of the first loop, for its table index as well as its base.
    // In the 8-bit form this pass also brings the lines to the 13-bit scale, so it must run even
    // where no colour exceeds a threshold.
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* cr = colour_->outputLine(o, 1);
        const int32_t* cb = colour_->outputLine(o, 2);
        int32_t* y = ownLine(0, o);
        if (cr == nullptr || cb == nullptr || y == nullptr) {
            return RESULT_MISSING;
        }
        ymainDarkenLine(cr, cb, blueLumaTable_.get(), redLumaTable_.get(), thresholdBlue_,
                        thresholdRed_, sixteenBit, y, w);
    }
    return RESULT_OK;
}

}  // namespace rawmill
