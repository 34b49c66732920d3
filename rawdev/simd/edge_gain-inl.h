// The edge-strength gain shared by the A-Filter and the adaptive red/blue blend: the magnitude of
// the direction measure, damped in bright areas, looked up in a 256-entry gain table. Included
// once per CPU target, inside each kernel's target loop.

// Per-target include guard, as Highway's own -inl headers do.
#if defined(RAWMILL_SIMD_EDGE_GAIN_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef RAWMILL_SIMD_EDGE_GAIN_INL_H_
#undef RAWMILL_SIMD_EDGE_GAIN_INL_H_
#else
#define RAWMILL_SIMD_EDGE_GAIN_INL_H_
#endif

#include <hwy/highway.h>

#include "simd/wrapping-inl.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The strength |e| damped by the green level: halved up to green 16 * 256,
// (192 - 4 br) |e| >> 8 up to 32 * 256, (192 - 2 br) |e| >> 9 above (br = green >> 8, at most 64).
template <class V>
HWY_INLINE V dampedStrength(V green, V magnitude) {
    const hn::DFromV<V> d;
    const V br = hn::Min(hn::Max(hn::ShiftRight<8>(green), hn::Zero(d)), hn::Set(d, 64));
    const auto middle = hn::Lt(br, hn::Set(d, 33));
    const V factor = wrapSub(hn::Set(d, 192),
                             hn::IfThenElse(middle, hn::ShiftLeft<2>(br), hn::ShiftLeft<1>(br)));
    const V product = wrapMul(factor, magnitude);
    const V scaled = hn::IfThenElse(middle, hn::ShiftRight<8>(product), hn::ShiftRight<9>(product));
    return hn::IfThenElse(hn::Lt(br, hn::Set(d, 17)), hn::ShiftRight<1>(magnitude), scaled);
}

// table[index]; an index outside 0..255, also one that wrapped negative, is off the table: 32.
template <class V>
HWY_INLINE V gainAt(const int32_t* table, V index) {
    const hn::DFromV<V> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    const auto offTable = hn::RebindMask(d, hn::Gt(hn::BitCast(du, index), hn::Set(du, 255u)));
    const V looked = hn::GatherIndex(d, table, hn::IfThenZeroElse(offTable, index));
    return hn::IfThenElse(offTable, hn::Set(d, 32), looked);
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#endif
