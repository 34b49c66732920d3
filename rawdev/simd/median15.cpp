// The 3 x 5 median of the colour-difference planes in vector form, compiled for every CPU target
// and chosen on the running CPU.

// clang-format off
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/median15.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include <algorithm>

#include "simd/columns-inl.h"
#include "stages/median_crcb_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// One body serves the full-width vectors and, with one-lane vectors, the tail of the line.
template <class V>
HWY_INLINE void sort2(V& a, V& b) {
    const V low = hn::Min(a, b);
    b = hn::Max(a, b);
    a = low;
}

// Sorts the column triples above/centre/below[x] into low/mid/high.
template <class D>
HWY_INLINE void sortColumns(D d, const int32_t* above, const int32_t* centre, const int32_t* below,
                            int32_t x, int32_t* low, int32_t* mid, int32_t* high) {
    auto a = hn::LoadU(d, above + x);
    auto b = hn::LoadU(d, centre + x);
    auto c = hn::LoadU(d, below + x);
    sort2(a, b);
    sort2(b, c);
    sort2(a, b);
    hn::StoreU(a, d, low);
    hn::StoreU(b, d, mid);
    hn::StoreU(c, d, high);
}

// With the five columns of a window sorted (low <= mid <= high), rank the lows, mids and highs
// separately: L1..L3 and M1 then lie in the lowest seven of the fifteen and H3..H5 and M5 in the
// highest seven, so the median is the 4th smallest of the seven candidates L4, L5, M2, M3, M4, H1,
// H2, found by merging three short sorted chains.
template <class D>
HWY_INLINE hn::Vec<D> windowMedian(D d, const int32_t* lowColumns, const int32_t* midColumns,
                                   const int32_t* highColumns) {
    using V = hn::Vec<D>;
    // Two largest lows.
    V a = hn::LoadU(d, lowColumns), b = hn::LoadU(d, lowColumns + 1);
    V c = hn::LoadU(d, lowColumns + 2), e = hn::LoadU(d, lowColumns + 3);
    sort2(a, b);
    sort2(c, e);
    const V lowTop4 = hn::Max(b, e);
    const V lowSecond4 = hn::Max(hn::Min(b, e), hn::Max(a, c));
    const V low4 = hn::LoadU(d, lowColumns + 4);
    const V l5 = hn::Max(lowTop4, low4);
    const V l4 = hn::Max(hn::Min(lowTop4, low4), lowSecond4);

    // Two smallest highs.
    a = hn::LoadU(d, highColumns), b = hn::LoadU(d, highColumns + 1);
    c = hn::LoadU(d, highColumns + 2), e = hn::LoadU(d, highColumns + 3);
    sort2(a, b);
    sort2(c, e);
    const V highBottom4 = hn::Min(a, c);
    const V highSecond4 = hn::Min(hn::Max(a, c), hn::Min(b, e));
    const V high4 = hn::LoadU(d, highColumns + 4);
    const V h1 = hn::Min(highBottom4, high4);
    const V h2 = hn::Min(hn::Max(highBottom4, high4), highSecond4);

    // Middle three mids: a five-element sorting network (the unused outputs fold away).
    V m0 = hn::LoadU(d, midColumns), m1 = hn::LoadU(d, midColumns + 1);
    V m2 = hn::LoadU(d, midColumns + 2), m3 = hn::LoadU(d, midColumns + 3);
    V m4 = hn::LoadU(d, midColumns + 4);
    sort2(m0, m1);
    sort2(m3, m4);
    sort2(m2, m4);
    sort2(m2, m3);
    sort2(m1, m4);
    sort2(m0, m3);
    sort2(m0, m2);
    sort2(m1, m3);
    sort2(m1, m2);

    // Merge (l4, l5) with (h1, h2) into x1..x4, then the 4th smallest of x and (m1, m2, m3).
    const V x1 = hn::Min(l4, h1);
    const V x4 = hn::Max(l5, h2);
    const V u = hn::Max(l4, h1);
    const V v = hn::Min(l5, h2);
    const V x2 = hn::Min(u, v);
    const V x3 = hn::Max(u, v);
    return hn::Min(hn::Min(hn::Max(x1, m3), hn::Max(x2, m2)), hn::Min(hn::Max(x3, m1), x4));
}

void Median15(const int32_t* above, const int32_t* centre, const int32_t* below, int32_t width,
              int32_t* out) {
    if (width < 5) {
        std::copy(centre, centre + std::max(width, 0), out);
        return;
    }
    out[0] = centre[0];
    out[1] = centre[1];
    out[width - 2] = centre[width - 2];
    out[width - 1] = centre[width - 1];

    // Sorted column triples for a run of outputs, kept on the stack: no allocation per line.
    constexpr int32_t kRun = 256;
    HWY_ALIGN int32_t low[kRun + 4];
    HWY_ALIGN int32_t mid[kRun + 4];
    HWY_ALIGN int32_t high[kRun + 4];
    for (int32_t start = 2; start < width - 2; start += kRun) {
        const int32_t count = std::min(kRun, width - 2 - start);
        const int32_t column0 = start - 2;
        const int32_t columns = count + 4;
        forColumns(0, columns, [&](auto d, int32_t i) HWY_ATTR {
            sortColumns(d, above, centre, below, column0 + i, low + i, mid + i, high + i);
        });
        forColumns(0, count, [&](auto d, int32_t i) HWY_ATTR {
            hn::StoreU(windowMedian(d, low + i, mid + i, high + i), d, out + start + i);
        });
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(Median15);

void median15(const int32_t* above, const int32_t* centre, const int32_t* below, int32_t width,
              int32_t* out) {
    HWY_DYNAMIC_DISPATCH(Median15)(above, centre, below, width, out);
}

}  // namespace rawmill
#endif
