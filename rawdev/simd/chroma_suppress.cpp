// Chroma suppression of one line in vector form, compiled for every CPU target and chosen on the
// running CPU. The curve look-up is a gather.

// clang-format off
#undef HWY_TARGET_INCLUDE
// Scales the two colour-difference lines by a factor that depends on the local level, and writes
// the offset-corrected luma beside them. For each inner column, luma, red and blue are combined
// into one level, the level indexes the curve, and the curve value joins a gain chosen by the sign
// of each difference. The end columns are handled apart because the red and blue sums read both
// neighbours. For the same reason the output lines must not overlap in.red or in.blue.
#define HWY_TARGET_INCLUDE "simd/chroma_suppress.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "pipeline/wrapping_arith.h"
#include "simd/columns-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/chroma_suppress_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Horizontal 1-2-1 sum of a colour plane minus its offset, in 1/64 steps.
template <class D>
HWY_INLINE hn::Vec<D> colourLevel(D d, const int32_t* v, int32_t offset) {
    // The 1-2-1 sum has a gain of 4, so the offset counts on that scale: a flat 160 with offset 0
    // gives 640 / 64 = 10.
    const auto centre = hn::LoadU(d, v);
    const auto sum =
        wrapAdd(wrapAdd(hn::LoadU(d, v - 1), wrapAdd(centre, centre)), hn::LoadU(d, v + 1));
    return divideTruncating<6>(wrapSub(sum, hn::Set(d, offset)));
}

// A gain times curve value of 16384 is unity: with 128 and 128, g is 128 and a difference of 100
// becomes 25 * 128 / 32 = 100.
template <class V>
HWY_INLINE V suppressedDifference(V d, V gain, V t) {
    const hn::DFromV<V> di;
    const V g = hn::ShiftRight<7>(wrapMul(gain, t));
    const V scaled = hn::ShiftRight<5>(wrapMul(hn::ShiftRight<2>(d), g));
    const V even = hn::And(scaled, hn::Set(di, ~1));
    // Rounds to a multiple of 4: 97 becomes 96, and 98 becomes 100.
    return hn::And(wrapAdd(even, hn::Set(di, 2)), hn::Set(di, ~3));
}

template <class D>
HWY_INLINE void suppressColumns(D d, const ChromaSuppressInputs& in,
                                const ChromaSuppressOutputs& out, const int32_t* curve,
                                const ChromaGains& gains, const ChromaOffsets& offsets,
                                bool weightedLevel, int32_t x) {
    using V = hn::Vec<D>;
    const V luma = wrapSub(hn::LoadU(d, in.lowPass + x), hn::Set(d, offsets.luma));
    hn::StoreU(luma, d, out.luma + x);
    const V k = divideTruncating<6>(luma);
    const V f = colourLevel(d, in.red + x, offsets.red);
    const V h = colourLevel(d, in.blue + x, offsets.blue);
    V level;
    if (weightedLevel) {
        // The weights 38, 19 and 7 add up to 64. Levels of 10, 20 and 30 for luma, red and blue
        // give 970 / 64 = 15.
        const V sum = wrapAdd(wrapAdd(wrapMul(hn::Set(d, 38), k), wrapMul(hn::Set(d, 19), f)),
                              wrapMul(hn::Set(d, 7), h));
        level = divideTruncating<6>(sum);
    } else {
        // Here blue counts twice and the sum is divided by 4, so the same levels give 90 / 4 = 22.
        level = divideTruncating<2>(wrapAdd(wrapAdd(k, wrapAdd(h, h)), f));
    }
    // The clamp keeps the gather inside the curve's kSuppressionLevels entries.
    const V index = hn::Min(hn::Max(level, hn::Zero(d)), hn::Set(d, kSuppressionLevels - 1));
    const V t = hn::GatherIndex(d, curve, index);
    const V dr = hn::LoadU(d, in.redDifference + x);
    const V db = hn::LoadU(d, in.blueDifference + x);
    // A difference of exactly 0 takes the other gain, not the positive one.
    const V gr = hn::IfThenElse(hn::Gt(dr, hn::Zero(d)), hn::Set(d, gains.redPositive),
                                hn::Set(d, gains.redOther));
    const V gb = hn::IfThenElse(hn::Gt(db, hn::Zero(d)), hn::Set(d, gains.bluePositive),
                                hn::Set(d, gains.blueOther));
    hn::StoreU(suppressedDifference(dr, gr, t), d, out.redDifference + x);
    hn::StoreU(suppressedDifference(db, gb, t), d, out.blueDifference + x);
}

void ChromaSuppressLine(const ChromaSuppressInputs& in, const ChromaSuppressOutputs& out,
                        const int32_t* curve, const ChromaGains& gains,
                        const ChromaOffsets& offsets, bool weightedLevel, int32_t width) {
    // Without this exit, width - 1 would index before the line. A width of 1 simply writes the
    // same column twice below.
    if (width <= 0) {
        return;
    }
    // The end columns have no horizontal neighbours: no colour, the luma alone.
    for (int32_t x : {int32_t{0}, width - 1}) {
        out.redDifference[x] = 0;
        out.blueDifference[x] = 0;
        // The qualified name picks the scalar wrapSub, since the vector overloads in the target
        // namespace hide it.
        out.luma[x] = rawmill::wrapSub(in.lowPass[x], offsets.luma);
    }
    forColumns(1, width - 1, [&](auto d, int32_t x) HWY_ATTR {
        suppressColumns(d, in, out, curve, gains, offsets, weightedLevel, x);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(ChromaSuppressLine);

void chromaSuppressLine(const ChromaSuppressInputs& in, const ChromaSuppressOutputs& out,
                        const int32_t* curve, const ChromaGains& gains,
                        const ChromaOffsets& offsets, bool weightedLevel, int32_t width) {
    HWY_DYNAMIC_DISPATCH(ChromaSuppressLine)(in, out, curve, gains, offsets, weightedLevel, width);
}

}  // namespace rawmill
#endif
