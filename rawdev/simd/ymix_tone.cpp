// The tone step of the luminance mix, inner columns, in vector form: compiled for every CPU
// target and chosen on the running CPU. The curve look-ups are gathers.

// clang-format off
#undef HWY_TARGET_INCLUDE
// Mixes red, blue and luminance lines into a toned luminance, passing all three through the same
// curve before weighting them. Each block also stores a level from 0 to 1023, a fixed mix of the
// same three values taken before the curve. The toned result replaces luma in place, which works
// because luma is read only at the column being written. Red and blue are smoothed over their
// neighbours, so the first and last columns are left to the caller.
#define HWY_TARGET_INCLUDE "simd/ymix_tone.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "simd/columns-inl.h"
#include "simd/table_gather-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/ymix_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// curve[clip(i, 0, top)].
template <class D>
HWY_INLINE hn::Vec<D> curveAt(D d, const uint16_t* curve, hn::Vec<D> i) {
    constexpr int32_t kTop = kLumaCurveEntries - 1;
    const auto n = hn::Min(hn::Max(i, hn::Zero(d)), hn::Set(d, kTop));
    return gatherUnsigned16(d, curve, kLumaCurveEntries, n);
}

// Horizontal 1-2-1 sum of a plane, a quarter.
template <class D>
HWY_INLINE hn::Vec<D> smoothed(D d, const int32_t* v) {
    const auto centre = hn::LoadU(d, v);
    // The arithmetic shift rounds down, also for negative sums: -1 becomes -1, not 0.
    return hn::ShiftRight<2>(
        wrapAdd(wrapAdd(hn::LoadU(d, v - 1), wrapAdd(centre, centre)), hn::LoadU(d, v + 1)));
}

template <bool kSixteenBit, class D>
HWY_INLINE void toneColumns(D d, const int32_t* red, const int32_t* blue, const uint16_t* curve,
                            const LumaMix& mix, int32_t* luma, int32_t* level, int x) {
    using V = hn::Vec<D>;
    // Luma is quartered without smoothing, which matches the scale of the smoothed planes: luma
    // 4000 and a flat red of 1000, both with offset 200, each give 400.
    const V a = hn::ShiftRight<1>(
        wrapSub(hn::ShiftRight<2>(hn::LoadU(d, luma + x)), hn::Set(d, mix.offsetLuma)));
    const V r = hn::ShiftRight<1>(wrapSub(smoothed(d, red + x), hn::Set(d, mix.offsetRed)));
    const V b = hn::ShiftRight<1>(wrapSub(smoothed(d, blue + x), hn::Set(d, mix.offsetBlue)));
    const V a3 = hn::ShiftRight<3>(a);
    // The weights are 38 for luminance, 19 for red and 7 for blue, 64 in all. With all three at
    // 400, each eighth is 50 and the sum is 19 * 150 + 7 * 50 = 3200, which stores a level of 50.
    const V sum = wrapAdd(wrapMul(hn::Set(d, 19), wrapAdd(hn::ShiftRight<3>(r), wrapAdd(a3, a3))),
                          wrapMul(hn::Set(d, 7), hn::ShiftRight<3>(b)));
    hn::StoreU(hn::Min(hn::Max(hn::ShiftRight<6>(sum), hn::Zero(d)), hn::Set(d, 1023)), d,
               level + x);
    const V ca = curveAt(d, curve, a);
    const V cr = curveAt(d, curve, r);
    const V cb = curveAt(d, curve, b);
    const V wY = hn::Set(d, mix.weightLuma);
    const V wR = hn::Set(d, mix.weightRed);
    const V wB = hn::Set(d, mix.weightBlue);
    if constexpr (kSixteenBit) {
        // Full curve precision is kept until the single division: weights 8, 16 and 8 on curve
        // values of 8000 total 256000, which gives 8000.
        const V total = wrapAdd(wrapAdd(wrapMul(wY, ca), wrapMul(wR, cr)), wrapMul(wB, cb));
        hn::StoreU(divideTruncating<5>(total), d, luma + x);
    } else {
        // Low bits are dropped at three points, and merging the masks would change results. A
        // curve value of 8000 becomes 250; with weight 11 the product 2750 is cut to 2688. Three
        // of these add to 8064, stored as 7936, whereas masking only the final sum of 8250 would
        // give 8192.
        const V mask64 = hn::Set(d, ~63);
        const V y = hn::And(wrapMul(hn::ShiftRight<5>(ca), wY), mask64);
        const V rr = hn::And(wrapMul(hn::ShiftRight<5>(cr), wR), mask64);
        const V bb = hn::And(wrapMul(hn::ShiftRight<5>(cb), wB), mask64);
        hn::StoreU(hn::And(wrapAdd(wrapAdd(y, rr), bb), hn::Set(d, ~255)), d, luma + x);
    }
}

template <bool kSixteenBit>
void toneInterior(const int32_t* red, const int32_t* blue, const uint16_t* curve,
                  const LumaMix& mix, int32_t* luma, int32_t* level, int width) {
    // The 1-2-1 smoothing loads one column to each side, so this range keeps it inside the line.
    forColumns(1, width - 1, [&](auto d, int x) HWY_ATTR {
        toneColumns<kSixteenBit>(d, red, blue, curve, mix, luma, level, x);
    });
}

void YmixToneInterior(const int32_t* red, const int32_t* blue, const uint16_t* curve,
                      const LumaMix& mix, bool sixteenBit, int32_t* luma, int32_t* level,
                      int width) {
    if (sixteenBit) {
        toneInterior<true>(red, blue, curve, mix, luma, level, width);
    } else {
        toneInterior<false>(red, blue, curve, mix, luma, level, width);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(YmixToneInterior);

void ymixToneInterior(const int32_t* red, const int32_t* blue, const uint16_t* curve,
                      const LumaMix& mix, bool sixteenBit, int32_t* luma, int32_t* level,
                      int width) noexcept {
    HWY_DYNAMIC_DISPATCH(YmixToneInterior)(red, blue, curve, mix, sixteenBit, luma, level, width);
}

}  // namespace rawmill
#endif
