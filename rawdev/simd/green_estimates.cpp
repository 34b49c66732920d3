// The vertical and horizontal green estimates of the A-Filter chain, one line each in vector
// form, compiled for every CPU target and chosen on the running CPU. Both compute the green-site
// and the other-site value for every column and keep the one the column's parity asks for.

// clang-format off
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/green_estimates.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "simd/columns-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/afilter_hokan_lpf_stage.h"
#include "stages/ver_lpf_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

void VerticalGreenLine(const VerticalKernel& k, const int32_t* const lines[7], int32_t* out,
                       int32_t width, int32_t absoluteLine) {
    const int32_t parity = absoluteLine & 1;
    forColumns(0, width, [&](auto d, int32_t x) HWY_ATTR {
        const auto pair = [&](int offset) {
            return wrapAdd(hn::LoadU(d, lines[3 - offset] + x),
                           hn::LoadU(d, lines[3 + offset] + x));
        };
        const auto other = divideTruncating<2>(
            wrapAdd(wrapMul(hn::Set(d, k.d2), pair(1)), wrapMul(hn::Set(d, k.d0), pair(3))));
        const auto green =
            divideTruncating<2>(wrapAdd(wrapMul(hn::Set(d, k.d3), hn::LoadU(d, lines[3] + x)),
                                        wrapMul(hn::Set(d, k.d1), pair(2))));
        // Column x + i is a green site when x + i + parity is odd.
        hn::StoreU(byColumnParity(other, green, x + parity), d, out + x);
    });
}

void HorizontalGreenLine(const HorizontalKernel& k, const int32_t* in, int32_t* out, int32_t width,
                         int32_t absoluteLine) {
    horizontalGreenEdges(k, in, out, width, absoluteLine);
    const int32_t parity = absoluteLine & 1;
    forColumns(2, width - 2, [&](auto d, int32_t x) HWY_ATTR {
        const auto pair = [&](int distance) {
            return wrapAdd(hn::LoadU(d, in + x - distance), hn::LoadU(d, in + x + distance));
        };
        const auto green = hn::ShiftRight<2>(wrapAdd(
            wrapMul(hn::Set(d, k.k0), pair(2)), wrapMul(hn::Set(d, k.k2), hn::LoadU(d, in + x))));
        const auto other = hn::ShiftRight<2>(wrapMul(hn::Set(d, k.k1), pair(1)));
        // Column x + i is a green site when x + i + parity is odd.
        hn::StoreU(byColumnParity(other, green, x + parity), d, out + x);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(VerticalGreenLine);
HWY_EXPORT(HorizontalGreenLine);

void verticalGreenLine(const VerticalKernel& k, const int32_t* const lines[7], int32_t* out,
                       int32_t width, int32_t absoluteLine) {
    HWY_DYNAMIC_DISPATCH(VerticalGreenLine)(k, lines, out, width, absoluteLine);
}

void horizontalGreenLine(const HorizontalKernel& k, const int32_t* in, int32_t* out, int32_t width,
                         int32_t absoluteLine) {
    HWY_DYNAMIC_DISPATCH(HorizontalGreenLine)(k, in, out, width, absoluteLine);
}

}  // namespace rawmill
#endif
