// The two steps of the luminance output in vector form, compiled for every CPU target and chosen
// on the running CPU: the gain-weighted aperture sum (inner columns) and the colour darkening.
// The gain and darkening look-ups are gathers.

// clang-format off
#undef HWY_TARGET_INCLUDE
// Produces a line of luminance in two separately called passes. The aperture pass sums four signal
// planes, weights the sum with a gain chosen by the local level and adds the toned luminance. The
// darkening pass rewrites y in place, lowering it by table-driven amounts where the colour
// differences exceed their thresholds. It covers the full width while the aperture pass skips two
// columns at each end, so those columns of y must be filled before darkening.
#define HWY_TARGET_INCLUDE "simd/ymain_lines.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "simd/columns-inl.h"
#include "simd/table_gather-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/ymain_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

template <bool kSixteenBit, class D>
HWY_INLINE void apertureColumns(D d, const ApertureSignals& ap, const int32_t* level,
                                const int32_t* toned, const uint16_t* positiveGain,
                                const uint16_t* negativeGain, int32_t* y, int x) {
    using V = hn::Vec<D>;
    // The limit applies to the whole sum, not to the single signals: 3000 + 3000 - 2500 + 0 passes
    // as 3500. It also bounds the product with the gain further down.
    const V sum = clampLanes(
        wrapAdd(wrapAdd(hn::LoadU(d, ap.horizontal0 + x), hn::LoadU(d, ap.horizontal1 + x)),
                wrapAdd(hn::LoadU(d, ap.vertical + x), hn::LoadU(d, ap.band + x))),
        -4096, 4095);
    // Level: the 1-2-2-2-1 mean of five columns, limited to the table.
    const V centre = wrapAdd(wrapAdd(hn::LoadU(d, level + x - 1), hn::LoadU(d, level + x)),
                             hn::LoadU(d, level + x + 1));
    const V outer = wrapAdd(hn::LoadU(d, level + x - 2), hn::LoadU(d, level + x + 2));
    // The centre three are added twice to get weight 2, for a total weight of 8. A flat level of
    // 400 gives (800 + 2 * 1200) / 8 = 400. The clamp is what keeps the gather inside the gain
    // table.
    const V k = clampLanes(divideTruncating<3>(wrapAdd(outer, wrapAdd(centre, centre))), 0,
                           kApertureGainEntries - 1);
    // Both tables are read for every lane and the sign of the sum picks one. A sum of 0 takes the
    // negative gain, which has no effect since the product is 0.
    const V g = hn::IfThenElse(hn::Gt(sum, hn::Zero(d)),
                               gatherUnsigned16(d, positiveGain, kApertureGainEntries, k),
                               gatherUnsigned16(d, negativeGain, kApertureGainEntries, k));
    // |sum| < 2^12 and g < 2^16: the product fits.
    const V weighted = hn::Mul(sum, g);
    const V t = hn::LoadU(d, toned + x);
    V out;
    if constexpr (kSixteenBit) {
        // With sum 100, gain 1024 and toned 8000 this is 102400 / 32 = 3200 plus 1000, so 4200.
        // The shift rounds a negative weighted sum down, while the toned part truncates toward
        // zero; the two are not interchangeable.
        out = clampLanes(
            hn::Add(clampLanes(hn::ShiftRight<5>(weighted), -16384, 16383), divideTruncating<3>(t)),
            0, 8191);
    } else {
        // Both parts are shifted five bits further than in the 16-bit form, so the result is 32
        // times coarser: 102400 gives 100, and a toned value of 25600 adds another 100.
        out = clampLanes(
            hn::Add(clampLanes(hn::ShiftRight<10>(weighted), -512, 511), divideTruncating<8>(t)), 0,
            255);
    }
    hn::StoreU(out, d, y + x);
}

template <bool kSixteenBit>
void apertureInterior(const ApertureSignals& ap, const int32_t* level, const int32_t* toned,
                      const uint16_t* positiveGain, const uint16_t* negativeGain, int32_t* y,
                      int width) {
    // The level mean reaches two columns to each side, so starting at 2 and ending before width -
    // 2 keeps its loads inside the line. For the same reason y must not share storage with level,
    // whose earlier columns are read again by later blocks.
    forColumns(2, width - 2, [&](auto d, int x) HWY_ATTR {
        apertureColumns<kSixteenBit>(d, ap, level, toned, positiveGain, negativeGain, y, x);
    });
}

void YmainApertureInterior(const ApertureSignals& ap, const int32_t* level, const int32_t* toned,
                           const uint16_t* positiveGain, const uint16_t* negativeGain,
                           bool sixteenBit, int32_t* y, int width) {
    if (sixteenBit) {
        apertureInterior<true>(ap, level, toned, positiveGain, negativeGain, y, width);
    } else {
        apertureInterior<false>(ap, level, toned, positiveGain, negativeGain, y, width);
    }
}

// The part of a colour difference above its threshold, else 0; the difference is formed only
// where it is positive, so it cannot wrap.
template <class V>
HWY_INLINE V excess(V c, V threshold) {
    return hn::IfThenElseZero(hn::Gt(c, threshold), hn::Sub(c, threshold));
}

template <bool kSixteenBit, class D>
HWY_INLINE void darkenColumns(D d, const int32_t* cr, const int32_t* cb, const int16_t* blueTable,
                              const int16_t* redTable, int32_t thresholdBlue, int32_t thresholdRed,
                              int32_t* y, int x) {
    using V = hn::Vec<D>;
    const V eb = excess(hn::LoadU(d, cb + x), hn::Set(d, thresholdBlue));
    const V er = excess(hn::LoadU(d, cr + x), hn::Set(d, thresholdRed));
    const V yv = hn::LoadU(d, y + x);
    // 16-bit luminance is 32 times finer, so it is divided by 32 to index the same tables: 3200
    // there and 100 in 8-bit form both select entry 100, subject to the table limit.
    const V k =
        clampLanes(kSixteenBit ? divideTruncating<5>(yv) : yv, 0, kLumaDarkeningEntries - 1);
    // The result is on the finer scale for both depths, so an 8-bit y of 100 becomes 3200 before
    // darkening. Running the pass twice on an 8-bit line would scale it twice.
    const V base = kSixteenBit ? yv : wrapMul(yv, hn::Set(d, 32));
    // (t * e / 128) / 8 of the plain form: both truncations together are one by 1024.
    const V blue =
        divideTruncating<10>(wrapMul(gatherSigned16(d, blueTable, kLumaDarkeningEntries, k), eb));
    // A table entry of 512 with an excess of 30 lowers y by 15360 / 1024 = 15. Entries are signed,
    // so a negative one raises y instead.
    const V red =
        divideTruncating<10>(wrapMul(gatherSigned16(d, redTable, kLumaDarkeningEntries, k), er));
    // Only the lower end is limited here; strong darkening stops at 0 and nothing caps the top.
    hn::StoreU(hn::Max(wrapSub(wrapSub(base, blue), red), hn::Zero(d)), d, y + x);
}

template <bool kSixteenBit>
void darkenLine(const int32_t* cr, const int32_t* cb, const int16_t* blueTable,
                const int16_t* redTable, int32_t thresholdBlue, int32_t thresholdRed, int32_t* y,
                int width) {
    forColumns(0, width, [&](auto d, int x) HWY_ATTR {
        darkenColumns<kSixteenBit>(d, cr, cb, blueTable, redTable, thresholdBlue, thresholdRed, y,
                                   x);
    });
}

// Mind the argument order: the planes come as cr, cb, but the tables and thresholds come blue
// first. The blue pair belongs to cb and the red pair to cr.
void YmainDarkenLine(const int32_t* cr, const int32_t* cb, const int16_t* blueTable,
                     const int16_t* redTable, int32_t thresholdBlue, int32_t thresholdRed,
                     bool sixteenBit, int32_t* y, int width) {
    if (sixteenBit) {
        darkenLine<true>(cr, cb, blueTable, redTable, thresholdBlue, thresholdRed, y, width);
    } else {
        darkenLine<false>(cr, cb, blueTable, redTable, thresholdBlue, thresholdRed, y, width);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(YmainApertureInterior);
HWY_EXPORT(YmainDarkenLine);

void ymainApertureInterior(const ApertureSignals& ap, const int32_t* level, const int32_t* toned,
                           const uint16_t* positiveGain, const uint16_t* negativeGain,
                           bool sixteenBit, int32_t* y, int width) noexcept {
    HWY_DYNAMIC_DISPATCH(YmainApertureInterior)
    (ap, level, toned, positiveGain, negativeGain, sixteenBit, y, width);
}

void ymainDarkenLine(const int32_t* cr, const int32_t* cb, const int16_t* blueTable,
                     const int16_t* redTable, int32_t thresholdBlue, int32_t thresholdRed,
                     bool sixteenBit, int32_t* y, int width) noexcept {
    HWY_DYNAMIC_DISPATCH(YmainDarkenLine)
    (cr, cb, blueTable, redTable, thresholdBlue, thresholdRed, sixteenBit, y, width);
}

}  // namespace rawmill
#endif
