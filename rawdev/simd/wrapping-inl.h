// Lane arithmetic of the vector kernels with the stages' 32-bit two's complement rules: sums and
// products wrap (computed in unsigned lanes, so no target's emulation overflows a signed type),
// and division by a power of two truncates toward zero, as C++ division does. Included once per
// CPU target, inside each kernel's target loop.

// Per-target include guard, as Highway's own -inl headers do.
#if defined(RAWMILL_SIMD_WRAPPING_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef RAWMILL_SIMD_WRAPPING_INL_H_
#undef RAWMILL_SIMD_WRAPPING_INL_H_
#else
#define RAWMILL_SIMD_WRAPPING_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

template <class V>
HWY_INLINE V wrapAdd(V a, V b) {
    const hn::RebindToUnsigned<hn::DFromV<V>> du;
    return hn::BitCast(hn::DFromV<V>(), hn::Add(hn::BitCast(du, a), hn::BitCast(du, b)));
}

template <class V>
HWY_INLINE V wrapSub(V a, V b) {
    const hn::RebindToUnsigned<hn::DFromV<V>> du;
    return hn::BitCast(hn::DFromV<V>(), hn::Sub(hn::BitCast(du, a), hn::BitCast(du, b)));
}

template <class V>
HWY_INLINE V wrapMul(V a, V b) {
    const hn::RebindToUnsigned<hn::DFromV<V>> du;
    return hn::BitCast(hn::DFromV<V>(), hn::Mul(hn::BitCast(du, a), hn::BitCast(du, b)));
}

// 0 - v; the most negative value stays itself.
template <class V>
HWY_INLINE V wrapNeg(V v) {
    return wrapSub(hn::Zero(hn::DFromV<V>()), v);
}

// |v|; the most negative value stays itself.
template <class V>
HWY_INLINE V wrapMagnitude(V v) {
    return hn::IfThenElse(hn::Lt(v, hn::Zero(hn::DFromV<V>())), wrapNeg(v), v);
}

// v / 2^kShift truncated toward zero.
template <int kShift, class V>
HWY_INLINE V divideTruncating(V v) {
    if constexpr (kShift == 0) {
        return v;
    } else {
        const V bias = hn::And(hn::ShiftRight<31>(v), hn::Set(hn::DFromV<V>(), (1 << kShift) - 1));
        return hn::ShiftRight<kShift>(wrapAdd(v, bias));
    }
}

// v limited to low..high.
template <class V>
HWY_INLINE V clampLanes(V v, int32_t low, int32_t high) {
    const hn::DFromV<V> d;
    return hn::Min(hn::Max(v, hn::Set(d, low)), hn::Set(d, high));
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#endif
