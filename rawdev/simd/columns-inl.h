// The column loop of the line kernels: whole vectors, then single lanes for the rest, so every
// column goes through the same lane code. Included once per CPU target.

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

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#endif
