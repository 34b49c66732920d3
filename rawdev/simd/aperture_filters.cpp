// The detail filters of the horizontal, vertical and band aperture corrections in vector form,
// compiled for every CPU target and chosen on the running CPU.

// clang-format off
#undef HWY_TARGET_INCLUDE
// Filters int32 sample lines with small symmetric taps, one output line per call, and mixes three
// lines into one. The vertical filters take seven line pointers and cover the full width; the
// horizontal ones read along a single line and stop short of its ends, leaving those columns
// unwritten. Highway compiles the upper part once per target, and the lower-case functions, built
// a single time, forward to the copy that suits the CPU. A form number picks the tap weights. Sums
// wrap at 32 bits and are divided toward zero as the last step, and nothing is kept between calls.
#define HWY_TARGET_INCLUDE "simd/aperture_filters.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "simd/columns-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/hapc_stage.h"
#include "stages/rapc_stage.h"
#include "stages/vapc_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Addition stands in for a multiply; two nested calls give the factor 4 used below.
template <class V>
HWY_INLINE V twice(V v) {
    return wrapAdd(v, v);
}

template <class V>
HWY_INLINE V times(int32_t k, V v) {
    // DFromV recovers the lane tag from the vector type, so the constant fills exactly as many
    // lanes as v has.
    return wrapMul(hn::Set(hn::DFromV<V>(), k), v);
}

// 2 c - a - b, the second difference of every detail filter.
template <class V>
HWY_INLINE V secondDifference(V c, V a, V b) {
    return wrapSub(wrapSub(twice(c), a), b);
}

// (6 c + 4 (a + b) + d + e) / 4.
template <class V>
HWY_INLINE V fiveTap(V d, V a, V c, V b, V e) {
    return divideTruncating<2>(
        wrapAdd(wrapAdd(times(6, c), twice(twice(wrapAdd(a, b)))), wrapAdd(d, e)));
}

// The wide weights are 1, -4, -1, 8, -1, -4, 1 over 16, and the narrow ones -1, 0, 2, 0, -1 over
// 4. Both sets add up to 0, so a flat line gives no detail. A lone sample of 16 on a zero line
// gives 8 in both outputs at its own column.
void HapcDetailInterior(const int32_t* y, int32_t* wide, int32_t* narrow, int width) {
    // The wide filter reads three columns to either side, so three columns at each end are left
    // out, for the narrow output as well.
    forColumns(3, width - 3, [&](auto d, int x) HWY_ATTR {
        const auto centre =
            secondDifference(hn::LoadU(d, y + x), hn::LoadU(d, y + x + 2), hn::LoadU(d, y + x - 2));
        const auto outer = wrapAdd(twice(twice(centre)),
                                   wrapAdd(hn::LoadU(d, y + x - 3), hn::LoadU(d, y + x + 3)));
        const auto near = wrapAdd(hn::LoadU(d, y + x - 1), hn::LoadU(d, y + x + 1));
        hn::StoreU(divideTruncating<4>(wrapSub(outer, near)), d, wide + x);
        hn::StoreU(divideTruncating<2>(centre), d, narrow + x);
    });
}

// Form 0 is the second difference over 2, and form 5 the seven-tap filter with weights 1, -4, -1,
// 8, -1, -4, 1 over 8. Both give the centre line a weight of 1: a lone 16 there yields 16.
void VapcVerticalLine(SevenLines h, int32_t form, int32_t* out, int width) {
    // The filtered line sits at index 3, with its neighbours in order on both sides; all seven
    // entries are needed.
    const int32_t *m3 = h[0], *m2 = h[1], *m1 = h[2], *c = h[3], *p1 = h[4], *p2 = h[5], *p3 = h[6];
    if (form == 0) {
        forColumns(0, width, [&](auto d, int x) HWY_ATTR {
            const auto centre =
                secondDifference(hn::LoadU(d, c + x), hn::LoadU(d, p2 + x), hn::LoadU(d, m2 + x));
            hn::StoreU(divideTruncating<1>(centre), d, out + x);
        });
    } else if (form == 5) {
        forColumns(0, width, [&](auto d, int x) HWY_ATTR {
            const auto centre =
                secondDifference(hn::LoadU(d, c + x), hn::LoadU(d, p2 + x), hn::LoadU(d, m2 + x));
            const auto outer =
                wrapAdd(twice(twice(centre)), wrapAdd(hn::LoadU(d, p3 + x), hn::LoadU(d, m3 + x)));
            const auto near = wrapAdd(hn::LoadU(d, p1 + x), hn::LoadU(d, m1 + x));
            hn::StoreU(divideTruncating<3>(wrapSub(outer, near)), d, out + x);
        });
    } else {
        // Other forms mean no vertical detail, so the line is cleared rather than left with old
        // contents.
        forColumns(0, width, [&](auto d, int x) HWY_ATTR { hn::StoreU(hn::Zero(d), d, out + x); });
    }
}

// The 1-2-1 sum is divided by 2, not 4, so a flat line of 10 comes out as 20. Two columns at each
// end stay unwritten, although the taps reach only one column sideways.
void VapcSmoothInterior(const int32_t* v, int32_t* out, int width) {
    forColumns(2, width - 2, [&](auto d, int x) HWY_ATTR {
        const auto sum = wrapAdd(wrapAdd(hn::LoadU(d, v + x - 1), twice(hn::LoadU(d, v + x))),
                                 hn::LoadU(d, v + x + 1));
        hn::StoreU(divideTruncating<1>(sum), d, out + x);
    });
}

// The three forms differ in sharpness but share a gain of 4, so they can be exchanged without
// rescaling: a flat input of 100 gives 400. Any other form writes nothing, which is why
// rapcVerticalLine checks it first.
void RapcVerticalForm(SevenLines h, int32_t form, int32_t* out, int width) {
    const int32_t *m3 = h[0], *m2 = h[1], *m1 = h[2], *c = h[3], *p1 = h[4], *p2 = h[5], *p3 = h[6];
    if (form == 2) {
        forColumns(0, width, [&](auto d, int x) HWY_ATTR {
            hn::StoreU(fiveTap(hn::LoadU(d, m2 + x), hn::LoadU(d, m1 + x), hn::LoadU(d, c + x),
                               hn::LoadU(d, p1 + x), hn::LoadU(d, p2 + x)),
                       d, out + x);
        });
    } else if (form == 1) {
        forColumns(0, width, [&](auto d, int x) HWY_ATTR {
            // Weights 1, 6, 15, 20, 15, 6, 1 add up to 64, and the division by 16 leaves the gain
            // of 4.
            const auto inner =
                wrapAdd(times(15, wrapAdd(hn::LoadU(d, m1 + x), hn::LoadU(d, p1 + x))),
                        times(6, wrapAdd(hn::LoadU(d, m2 + x), hn::LoadU(d, p2 + x))));
            const auto outer = wrapAdd(times(20, hn::LoadU(d, c + x)),
                                       wrapAdd(hn::LoadU(d, m3 + x), hn::LoadU(d, p3 + x)));
            hn::StoreU(divideTruncating<4>(wrapAdd(inner, outer)), d, out + x);
        });
    } else if (form == 0) {
        forColumns(0, width, [&](auto d, int x) HWY_ATTR {
            // Weights -1, 2, 17, 28, 17, 2, -1 also add up to 64; the negative outer taps keep
            // more fine detail than form 1 does.
            const auto near = times(17, wrapAdd(hn::LoadU(d, m1 + x), hn::LoadU(d, p1 + x)));
            const auto middle =
                twice(wrapAdd(wrapAdd(hn::LoadU(d, m2 + x), times(14, hn::LoadU(d, c + x))),
                              hn::LoadU(d, p2 + x)));
            const auto far = wrapAdd(hn::LoadU(d, m3 + x), hn::LoadU(d, p3 + x));
            hn::StoreU(divideTruncating<4>(wrapSub(wrapAdd(near, middle), far)), d, out + x);
        });
    }
}

// Each form again has a gain of 4: form 0 sums 1-2-1 undivided, while forms 3 and 2 have weights
// adding up to 16, divided by 4. Form 0 leaves one column unwritten at each end, the others two.
// An unknown form leaves out untouched.
void RapcHorizontalInterior(const int32_t* v, int32_t form, int32_t* out, int width) {
    if (form == 0) {
        forColumns(1, width - 1, [&](auto d, int x) HWY_ATTR {
            hn::StoreU(wrapAdd(wrapAdd(hn::LoadU(d, v + x - 1), twice(hn::LoadU(d, v + x))),
                               hn::LoadU(d, v + x + 1)),
                       d, out + x);
        });
    } else if (form == 3) {
        forColumns(2, width - 2, [&](auto d, int x) HWY_ATTR {
            hn::StoreU(
                fiveTap(hn::LoadU(d, v + x - 2), hn::LoadU(d, v + x - 1), hn::LoadU(d, v + x),
                        hn::LoadU(d, v + x + 1), hn::LoadU(d, v + x + 2)),
                d, out + x);
        });
    } else if (form == 2) {
        forColumns(2, width - 2, [&](auto d, int x) HWY_ATTR {
            const auto near =
                wrapAdd(twice(twice(wrapAdd(hn::LoadU(d, v + x - 1), hn::LoadU(d, v + x + 1)))),
                        times(10, hn::LoadU(d, v + x)));
            const auto far = wrapAdd(hn::LoadU(d, v + x - 2), hn::LoadU(d, v + x + 2));
            hn::StoreU(divideTruncating<2>(wrapSub(near, far)), d, out + x);
        });
    }
}

// Vertical 1-2-1 sum times 4, a gain of 16. That is the scale a vertical form followed by a
// horizontal one would reach, 4 times 4.
void RapcCentreLine(SevenLines h, int32_t* out, int width) {
    const int32_t *m1 = h[2], *c = h[3], *p1 = h[4];
    forColumns(0, width, [&](auto d, int x) HWY_ATTR {
        const auto sum = wrapAdd(wrapAdd(hn::LoadU(d, p1 + x), twice(hn::LoadU(d, c + x))),
                                 hn::LoadU(d, m1 + x));
        hn::StoreU(twice(twice(sum)), d, out + x);
    });
}

// Replaces port0 by port2 minus a blend of port0 and port1, with mix as the weight of port1 in
// eighths. With mix 2, port2 100, port0 60 and port1 40, the result is (800 - 360 - 80) / 8 = 45.
// Port0 is read before it is overwritten, so running the line twice changes the result again.
void RapcMixLine(const int32_t* port1, const int32_t* port2, int32_t mix, int32_t* port0,
                 int width) {
    forColumns(0, width, [&](auto d, int x) HWY_ATTR {
        const auto kept =
            wrapSub(times(8, hn::LoadU(d, port2 + x)), times(8 - mix, hn::LoadU(d, port0 + x)));
        hn::StoreU(divideTruncating<3>(wrapSub(kept, times(mix, hn::LoadU(d, port1 + x)))), d,
                   port0 + x);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

// Each export builds the table of per-target copies that the dispatch in the wrapper of the same
// name chooses from.
HWY_EXPORT(HapcDetailInterior);
HWY_EXPORT(VapcVerticalLine);
HWY_EXPORT(VapcSmoothInterior);
HWY_EXPORT(RapcVerticalForm);
HWY_EXPORT(RapcHorizontalInterior);
HWY_EXPORT(RapcCentreLine);
HWY_EXPORT(RapcMixLine);

void hapcDetailInterior(const int32_t* y, int32_t* wide, int32_t* narrow, int width) noexcept {
    HWY_DYNAMIC_DISPATCH(HapcDetailInterior)(y, wide, narrow, width);
}

void vapcVerticalLine(SevenLines h, int32_t form, int32_t* out, int width) noexcept {
    HWY_DYNAMIC_DISPATCH(VapcVerticalLine)(h, form, out, width);
}

void vapcSmoothInterior(const int32_t* v, int32_t* out, int width) noexcept {
    HWY_DYNAMIC_DISPATCH(VapcSmoothInterior)(v, out, width);
}

// Returns false for a form outside 0..2 before anything is written, so out then keeps its old
// contents and the caller must not use it as a result.
bool rapcVerticalLine(SevenLines h, int32_t form, int32_t* out, int width) noexcept {
    if (form < 0 || form > 2) {
        return false;
    }
    HWY_DYNAMIC_DISPATCH(RapcVerticalForm)(h, form, out, width);
    return true;
}

void rapcHorizontalInterior(const int32_t* v, int32_t form, int32_t* out, int width) noexcept {
    HWY_DYNAMIC_DISPATCH(RapcHorizontalInterior)(v, form, out, width);
}

void rapcCentreLine(SevenLines h, int32_t* out, int width) noexcept {
    HWY_DYNAMIC_DISPATCH(RapcCentreLine)(h, out, width);
}

void rapcMixLine(const int32_t* port1, const int32_t* port2, int32_t mix, int32_t* port0,
                 int width) noexcept {
    HWY_DYNAMIC_DISPATCH(RapcMixLine)(port1, port2, mix, port0, width);
}

}  // namespace rawmill
#endif
