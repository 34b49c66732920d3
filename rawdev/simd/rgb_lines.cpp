// The conversion of luminance and colour differences to interleaved RGB in vector form, compiled
// for every CPU target and chosen on the running CPU.

// clang-format off
#undef HWY_TARGET_INCLUDE
// Turns one line of luminance and two colour-difference planes into packed R, G, B triples. The
// public functions call the copy built for the running CPU, which walks the line through
// forColumns and hands each block of columns to rgbColumns. The 8-bit and 16-bit forms share that
// body and differ only in rounding term, divisor, final offset and upper limit.
#define HWY_TARGET_INCLUDE "simd/rgb_lines.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "simd/columns-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/rgb_output_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// 8-bit: (1024 y + 16384 + matrix terms) / 32768, clipped to 0..255; 16-bit: (1024 y + 124 +
// matrix terms) / 128 + 7, clipped to 0..65535.
template <bool kSixteenBit, class D>
HWY_INLINE void rgbColumns(D d, const int32_t* y, const int32_t* cr, const int32_t* cb,
                           int32_t* rgb) {
    using V = hn::Vec<D>;
    const V vcr = hn::LoadU(d, cr);
    const V vcb = hn::LoadU(d, cb);
    // In the 8-bit form y carries five fraction bits: y = 3200 with no colour gives (3276800 +
    // 16384) / 32768 = 100. In the 16-bit form y = 1000 gives 1024124 / 128 = 8000, then 8007
    // after the added 7.
    const V luma =
        wrapAdd(wrapMul(hn::Set(d, 1024), hn::LoadU(d, y)), hn::Set(d, kSixteenBit ? 124 : 16384));
    const V sumR = wrapAdd(luma, wrapMul(hn::Set(d, 1436), vcr));
    const V sumG =
        wrapSub(wrapSub(luma, wrapMul(hn::Set(d, 731), vcr)), wrapMul(hn::Set(d, 352), vcb));
    const V sumB = wrapSub(wrapAdd(luma, wrapMul(hn::Set(d, 1814), vcb)), vcr);
    const V top = hn::Set(d, kSixteenBit ? 65535 : 255);
    auto finish = [&](V sum) {
        V v;
        if constexpr (kSixteenBit) {
            // A plain Add is enough here, because the quotient is at most 2^24 in magnitude. The 7
            // goes in before the clip, so a quotient of -3 ends as 4, not 7.
            v = hn::Add(divideTruncating<7>(sum), hn::Set(d, 7));
        } else {
            v = divideTruncating<15>(sum);
        }
        return hn::Min(hn::Max(v, hn::Zero(d)), top);
    };
    hn::StoreInterleaved3(finish(sumR), finish(sumG), finish(sumB), d, rgb);
}

template <bool kSixteenBit>
void rgbLine(const int32_t* y, const int32_t* cr, const int32_t* cb, int32_t* rgb, int width) {
    // HWY_ATTR gives the lambda the target's instruction set, which a lambda does not reliably
    // take from HWY_BEFORE_NAMESPACE. The output pointer moves by 3 * x because each column fills
    // three values.
    forColumns(0, width, [&](auto d, int x) HWY_ATTR {
        rgbColumns<kSixteenBit>(d, y + x, cr + x, cb + x, rgb + 3 * x);
    });
}

void RgbLine8(const int32_t* y, const int32_t* cr, const int32_t* cb, int32_t* rgb, int width) {
    rgbLine<false>(y, cr, cb, rgb, width);
}

void RgbLine16(const int32_t* y, const int32_t* cr, const int32_t* cb, int32_t* rgb, int width) {
    rgbLine<true>(y, cr, cb, rgb, width);
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(RgbLine8);
HWY_EXPORT(RgbLine16);

void rgbLine8(const int32_t* y, const int32_t* cr, const int32_t* cb, int32_t* rgb,
              int width) noexcept {
    HWY_DYNAMIC_DISPATCH(RgbLine8)(y, cr, cb, rgb, width);
}

void rgbLine16(const int32_t* y, const int32_t* cr, const int32_t* cb, int32_t* rgb,
               int width) noexcept {
    HWY_DYNAMIC_DISPATCH(RgbLine16)(y, cr, cb, rgb, width);
}

}  // namespace rawmill
#endif
