// The vertical passes of the demosaic stages in vector form, compiled for every CPU target and
// chosen on the running CPU: each plane gets its own colour's sites, 0 in the others.

// clang-format off
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/demosaic_vertical.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "simd/columns-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/hokan_vh_proc_stage.h"
#include "stages/interpolation_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

void InterpolationVerticalLine(const int32_t* const rows[5], int32_t width, bool oddLine,
                               int32_t* const planes[7]) {
    // Even line: red (even columns) and G1 (odd) lie on the kernel's own lines, G2 and blue on
    // the lines between; odd line: the reverse.
    forColumns(0, width & ~1, [&](auto d, int32_t x) HWY_ATTR {
        const auto row = [&](int i) { return hn::LoadU(d, rows[i] + x); };
        const auto centre = row(2);
        const auto here = wrapAdd(centre, centre);
        const auto pair = wrapAdd(row(1), row(3));
        const auto sum6 = wrapAdd(wrapAdd(row(0), wrapMul(hn::Set(d, 6), centre)), row(4));
        const auto sum4 = wrapMul(hn::Set(d, 4), pair);
        const auto redGreen1 = oddLine ? sum4 : sum6;   // planes 0 and 1
        const auto green2Blue = oddLine ? sum6 : sum4;  // planes 2 and 3
        const auto onLine = oddLine ? here : pair;      // green in even columns, blue in odd
        const auto between = oddLine ? pair : here;     // green in odd columns, red in even
        const auto zero = hn::Zero(d);
        hn::StoreU(byColumnParity(redGreen1, zero, x), d, planes[0] + x);
        hn::StoreU(byColumnParity(zero, redGreen1, x), d, planes[1] + x);
        hn::StoreU(byColumnParity(green2Blue, zero, x), d, planes[2] + x);
        hn::StoreU(byColumnParity(zero, green2Blue, x), d, planes[3] + x);
        hn::StoreU(byColumnParity(onLine, between, x), d, planes[4] + x);
        hn::StoreU(byColumnParity(between, zero, x), d, planes[5] + x);
        hn::StoreU(byColumnParity(zero, onLine, x), d, planes[6] + x);
    });
}

void HokanVerticalLine(const int32_t* above, const int32_t* centre, const int32_t* below,
                       int32_t width, bool oddLine, int32_t* const planes[4]) {
    // On an even line red and G1 are on this line, G2 and blue above and below; the reverse on
    // an odd line.
    forColumns(0, width & ~1, [&](auto d, int32_t x) HWY_ATTR {
        const auto c = hn::LoadU(d, centre + x);
        const auto here = wrapAdd(c, c);
        const auto pair = wrapAdd(hn::LoadU(d, above + x), hn::LoadU(d, below + x));
        const auto redGreen1 = oddLine ? pair : here;
        const auto green2Blue = oddLine ? here : pair;
        const auto zero = hn::Zero(d);
        hn::StoreU(byColumnParity(redGreen1, zero, x), d, planes[0] + x);
        hn::StoreU(byColumnParity(zero, redGreen1, x), d, planes[1] + x);
        hn::StoreU(byColumnParity(green2Blue, zero, x), d, planes[2] + x);
        hn::StoreU(byColumnParity(zero, green2Blue, x), d, planes[3] + x);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(InterpolationVerticalLine);
HWY_EXPORT(HokanVerticalLine);

void interpolationVerticalLine(const int32_t* const rows[5], int32_t width, bool oddLine,
                               int32_t* const planes[7]) {
    HWY_DYNAMIC_DISPATCH(InterpolationVerticalLine)(rows, width, oddLine, planes);
}

void hokanVerticalLine(const int32_t* above, const int32_t* centre, const int32_t* below,
                       int32_t width, bool oddLine, int32_t* const planes[4]) {
    HWY_DYNAMIC_DISPATCH(HokanVerticalLine)(above, centre, below, width, oddLine, planes);
}

}  // namespace rawmill
#endif
