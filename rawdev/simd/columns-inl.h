// The column loop of the line kernels: whole vectors, then single lanes for the rest, so every
// column goes through the same lane code; and the choice by column parity. Included once per CPU
// target.

// Per-target include guard, as Highway's own -inl headers do.
#if defined(RAWMILL_SIMD_COLUMNS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef RAWMILL_SIMD_COLUMNS_INL_H_
#undef RAWMILL_SIMD_COLUMNS_INL_H_
#else
#define RAWMILL_SIMD_COLUMNS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Runs columns(tag, x) over first..end-1; `columns` handles Lanes(tag) columns from x (declare
// its lambda HWY_ATTR).
template <class Columns>
HWY_INLINE void forColumns(int first, int end, Columns columns) {
    const hn::ScalableTag<int32_t> d;
    const hn::CappedTag<int32_t, 1> one;
    const int lanes = static_cast<int>(hn::Lanes(d));
    int x = first;
    for (; x + lanes <= end; x += lanes) {
        columns(d, x);
    }
    for (; x < end; ++x) {
        columns(one, x);
    }
}

// Lane i of a vector starting at column x: `even` where x + i is even, else `odd`.
template <class V>
HWY_INLINE V byColumnParity(V even, V odd, int x) {
    // OddEven takes its odd lanes from the first argument.
    return (x & 1) == 0 ? hn::OddEven(odd, even) : hn::OddEven(even, odd);
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#endif
