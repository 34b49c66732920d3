// The colour-system steps of one line in vector form, compiled for every CPU target and chosen on
// the running CPU. The tone and saturation look-ups are gathers.

// clang-format off
#undef HWY_TARGET_INCLUDE
// Provides the per-line steps of a colour conversion: smoothing, luma and differences to RGB, a
// tone curve, RGB back to colour differences, then saturation and hue. All but the smoothing
// filter work in place, and the parameter names tell what a buffer holds before and after, as in
// yToRed. The steps are independent calls without shared state, so the caller sets their order.
// Several have a plain form with full-precision products and a masked form that drops low bits on
// the way; the two give close but not identical values.
#define HWY_TARGET_INCLUDE "simd/color_system.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include <algorithm>

#include "simd/columns-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/color_system_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// v * 2^kShift with the bits of a wrapping product.
template <int kShift, class V>
HWY_INLINE V timesPowerOfTwo(V v) {
    // Shifting unsigned lanes lets high bits drop out without signed overflow.
    const hn::DFromV<V> d;
    const hn::RebindToUnsigned<decltype(d)> du;
    return hn::BitCast(d, hn::ShiftLeft<kShift>(hn::BitCast(du, v)));
}

template <class D>
HWY_INLINE hn::Vec<D> pairAt(D d, const int32_t* v, int32_t x, int32_t distance) {
    return wrapAdd(hn::LoadU(d, v + x - distance), hn::LoadU(d, v + x + distance));
}

// The weights from the centre outwards are 28, 21, 18, 7 and 4; with both sides counted they add
// up to 128, so a flat line passes unchanged.
template <class D>
HWY_INLINE void nineTapAt(D d, const int32_t* v, int32_t* out, int32_t x) {
    const auto inner =
        wrapAdd(wrapAdd(wrapMul(hn::Set(d, 3), pairAt(d, v, x, 1)), pairAt(d, v, x, 3)),
                timesPowerOfTwo<2>(hn::LoadU(d, v + x)));
    const auto sum =
        wrapAdd(wrapAdd(wrapMul(inner, hn::Set(d, 7)), timesPowerOfTwo<2>(pairAt(d, v, x, 4))),
                wrapMul(hn::Set(d, 18), pairAt(d, v, x, 2)));
    hn::StoreU(divideTruncating<7>(sum), d, out + x);
}

// Averaged pair starting at column j + 2, for columns j >= 4 of the running filter. The sums
// stay within int32 for every input: each term is a quarter of a sample.
template <class D>
HWY_INLINE hn::Vec<D> averagedPair(D d, const int32_t* v, int32_t j) {
    // Quartering before the addition is what rules out overflow, at the price of the two low bits
    // of each sample.
    const auto sum = hn::Add(hn::ShiftRight<2>(hn::LoadU(d, v + j + 2)),
                             hn::ShiftRight<2>(hn::LoadU(d, v + j + 3)));
    return hn::ShiftRight<1>(hn::Add(sum, hn::Set(d, 1)));
}

// The running filter at x >= 8, where all four earlier terms are averaged pairs.
template <class D>
HWY_INLINE void runningAt(D d, const int32_t* v, int32_t* out, int32_t x) {
    // The five pairs cover columns x - 2 to x + 3, with s2 on x and x + 1 in the middle.
    const auto s0 = averagedPair(d, v, x - 4);
    const auto s1 = averagedPair(d, v, x - 3);
    const auto s2 = averagedPair(d, v, x - 2);
    const auto s3 = averagedPair(d, v, x - 1);
    const auto g = averagedPair(d, v, x);
    const auto gs = hn::Add(g, s0);
    // The shifts amount to weights of 3/32 for s0 and g, 1/4 for s1 and s3, and 5/16 for s2, which
    // add up to 1. A flat 100 becomes pairs of 25, a = 19, b = 31, h = 25 and again 100 after the
    // final times 4.
    const auto a = hn::ShiftRight<1>(hn::Sub(gs, hn::ShiftRight<2>(gs)));
    const auto b = hn::ShiftRight<1>(hn::Add(hn::ShiftRight<1>(s2), hn::Add(s2, s2)));
    const auto h = hn::ShiftRight<1>(
        hn::Add(hn::ShiftRight<1>(hn::Add(a, b)), hn::ShiftRight<1>(hn::Add(s1, s3))));
    // The clamp acts on the quarter scale, so the output lies in -8192..8188 and is a multiple of
    // 4.
    hn::StoreU(timesPowerOfTwo<2>(clampLanes(h, -2048, 2047)), d, out + x);
}

// Both filters read neighbours of columns already written, so v and out must be separate buffers.
void ColourFilterLine(const int32_t* v, int32_t* out, int32_t width, bool running) {
    // Nine columns are the fewest that leave one with four neighbours on each side. The running
    // form needs 16 so that the 12-column seed call below ends before the copied tail at width -
    // 4.
    if (width < 9 || (running && width < 16)) {
        // Too short for the vector loop to pay off or to start after the seed columns.
        colourFilterLineReference(v, out, width, running);
        return;
    }
    // The first and last four columns lack full neighbourhoods and pass through unfiltered.
    std::copy_n(v, 4, out);
    std::copy(v + width - 4, v + width, out + width - 4);
    if (!running) {
        forColumns(4, width - 4, [&](auto d, int32_t x) HWY_ATTR { nineTapAt(d, v, out, x); });
        return;
    }
    // Columns 4..7 still draw on the seed samples of columns 0..3: take them from the plain form,
    // which writes them exactly as the running loop would (its later columns are overwritten).
    colourFilterLineReference(v, out, 12, true);
    forColumns(8, width - 4, [&](auto d, int32_t x) HWY_ATTR { runningAt(d, v, out, x); });
}

template <class D>
HWY_INLINE void toRgbAt(D d, int32_t* yToRed, int32_t* p1ToGreen, int32_t* p2ToBlue,
                        const ColourNoise& o, int32_t x) {
    // All three planes are loaded before the first store, because each result replaces one of the
    // inputs.
    const auto g = hn::ShiftRight<2>(hn::LoadU(d, yToRed + x));
    const auto h = wrapAdd(g, hn::ShiftRight<2>(hn::LoadU(d, p1ToGreen + x)));
    const auto m = wrapAdd(g, hn::ShiftRight<2>(hn::LoadU(d, p2ToBlue + x)));
    // The noise offsets are subtracted on the quarter scale, so one unit lowers the output by 4.
    const auto r = timesPowerOfTwo<2>(wrapSub(h, hn::Set(d, o.red)));
    const auto b = timesPowerOfTwo<2>(wrapSub(m, hn::Set(d, o.blue)));
    // Solves for green without a division: the terms reduce to about y - p1 / 2 - 3/16 p2. With y
    // 400, p1 80, p2 160 and no noise, mixed is 173, gsum 165 and green 328, beside red 480 and
    // blue 560.
    const auto g3 = wrapMul(hn::Set(d, 3), g);
    const auto half = hn::ShiftRight<1>(wrapAdd(m, hn::ShiftRight<1>(m)));
    const auto mixed =
        hn::ShiftRight<1>(wrapAdd(wrapAdd(half, timesPowerOfTwo<1>(h)), hn::Set(d, 1)));
    // Doubled because gsum is halved afterwards; the unsigned product wraps instead of
    // overflowing.
    const int32_t greenNoise = static_cast<int32_t>(2u * static_cast<uint32_t>(o.green));
    const auto gsum =
        wrapAdd(wrapSub(wrapSub(wrapAdd(g3, hn::ShiftRight<3>(g3)), mixed), hn::Set(d, greenNoise)),
                hn::Set(d, 1));
    const auto gr = timesPowerOfTwo<2>(hn::ShiftRight<1>(gsum));
    hn::StoreU(clampLanes(r, -512, 8191), d, yToRed + x);
    hn::StoreU(clampLanes(gr, -512, 8191), d, p1ToGreen + x);
    hn::StoreU(clampLanes(b, -512, 8191), d, p2ToBlue + x);
}

void ToRgbLine(int32_t* yToRed, int32_t* p1ToGreen, int32_t* p2ToBlue, const ColourNoise& o,
               int32_t width) {
    forColumns(0, width,
               [&](auto d, int32_t x) HWY_ATTR { toRgbAt(d, yToRed, p1ToGreen, p2ToBlue, o, x); });
}

void ToneLine(int32_t* v, const int32_t* toneTable, int32_t width) {
    forColumns(0, width, [&](auto d, int32_t x) HWY_ATTR {
        // Entry 2048 belongs to sample 0, so negative samples have entries of their own: 400 reads
        // entry 2148 and -512 reads entry 1920. The shift leaves room for the plain addition, and
        // the clamp keeps the gather inside the table.
        const auto index =
            clampLanes(hn::Add(hn::ShiftRight<2>(hn::LoadU(d, v + x)), hn::Set(d, 2048)), 0,
                       kToneTableSize - 1);
        hn::StoreU(timesPowerOfTwo<5>(hn::GatherIndex(d, toneTable, index)), d, v + x);
    });
}

template <class D>
HWY_INLINE void plainDifferenceAt(D d, const int32_t* red, int32_t* greenToCr, int32_t* blueToCb,
                                  int32_t x) {
    const auto r = hn::LoadU(d, red + x);
    const auto g = hn::LoadU(d, greenToCr + x);
    const auto b = hn::LoadU(d, blueToCb + x);
    // The green and blue weights add up to the red one, 429 + 83 = 512, so grey gives 0; the
    // division by 1024 leaves half the red difference. Cb works alike with 2720 + 1376 = 4096 over
    // 8192. Red 1000 alone gives cr 500 and cb -167.
    const auto cr = wrapSub(wrapSub(timesPowerOfTwo<9>(r), wrapMul(hn::Set(d, 429), g)),
                            wrapMul(hn::Set(d, 83), b));
    const auto cb = wrapSub(wrapSub(timesPowerOfTwo<12>(b), wrapMul(hn::Set(d, 2720), g)),
                            wrapMul(hn::Set(d, 1376), r));
    hn::StoreU(clampLanes(divideTruncating<10>(cr), -4096, 4095), d, greenToCr + x);
    hn::StoreU(clampLanes(divideTruncating<13>(cb), -4096, 4095), d, blueToCb + x);
}

template <class D>
HWY_INLINE void maskedDifferenceAt(D d, const int32_t* red, int32_t* greenToCr, int32_t* blueToCb,
                                   int32_t x) {
    // Five low bits are dropped first, so this form works on coarse samples and its results are
    // multiples of 16 before the clamp.
    const auto r = hn::ShiftRight<5>(hn::LoadU(d, red + x));
    const auto g = hn::ShiftRight<5>(hn::LoadU(d, greenToCr + x));
    const auto b = hn::ShiftRight<5>(hn::LoadU(d, blueToCb + x));
    // The shifts build 4 b - 2.65625 g - 1.34375 r, the plain cb weights on another scale. Every
    // shift rounds down by itself, so merging or reordering terms can change the result.
    auto e = wrapSub(timesPowerOfTwo<2>(b), hn::ShiftRight<5>(g));
    e = wrapSub(e, timesPowerOfTwo<1>(g));
    e = wrapSub(e, hn::ShiftRight<1>(r));
    e = wrapAdd(e, hn::ShiftRight<5>(r));
    e = wrapAdd(e, hn::ShiftRight<3>(r));
    e = wrapSub(e, hn::ShiftRight<1>(g));
    e = wrapSub(e, hn::ShiftRight<3>(g));
    e = wrapAdd(wrapSub(e, r), hn::Set(d, 2));
    const auto cb = hn::And(
        wrapAdd(timesPowerOfTwo<3>(hn::And(hn::ShiftRight<1>(e), hn::Set(d, ~1))), hn::Set(d, 8)),
        hn::Set(d, ~15));
    // The same idea for cr, with about 16 r - 13.4 g - 2.6 b once inner is doubled. Grey at 3200
    // ends at 0 in both outputs, as the last mask removes the small remainder.
    auto inner = wrapAdd(hn::And(g, hn::Set(d, ~1)), timesPowerOfTwo<3>(r));
    inner = wrapSub(inner, timesPowerOfTwo<3>(g));
    inner = wrapSub(inner, timesPowerOfTwo<1>(hn::ShiftRight<1>(b)));
    inner = wrapSub(inner, timesPowerOfTwo<1>(hn::ShiftRight<3>(b)));
    inner = wrapSub(inner, timesPowerOfTwo<1>(hn::ShiftRight<5>(b)));
    inner = wrapAdd(inner, hn::Set(d, 4));
    const auto cr = hn::And(
        wrapAdd(wrapAdd(timesPowerOfTwo<2>(hn::ShiftRight<3>(g)), timesPowerOfTwo<1>(inner)),
                timesPowerOfTwo<2>(hn::ShiftRight<5>(g))),
        hn::Set(d, ~15));
    hn::StoreU(clampLanes(cr, -4096, 4095), d, greenToCr + x);
    hn::StoreU(clampLanes(cb, -4096, 4095), d, blueToCb + x);
}

void ToColourDifferenceLine(const int32_t* red, int32_t* greenToCr, int32_t* blueToCb,
                            bool plainForm, int32_t width) {
    // The form is chosen once per line, outside the column loop; red is only read in both forms.
    if (plainForm) {
        forColumns(0, width, [&](auto d, int32_t x) HWY_ATTR {
            plainDifferenceAt(d, red, greenToCr, blueToCb, x);
        });
    } else {
        forColumns(0, width, [&](auto d, int32_t x) HWY_ATTR {
            maskedDifferenceAt(d, red, greenToCr, blueToCb, x);
        });
    }
}

// |v| as an unsigned lane: 2^31 for the most negative value.
template <class V>
HWY_INLINE hn::Vec<hn::RebindToUnsigned<hn::DFromV<V>>> unsignedMagnitude(V v) {
    const hn::RebindToUnsigned<hn::DFromV<V>> du;
    return hn::BitCast(du, hn::IfThenElse(hn::Lt(v, hn::Zero(hn::DFromV<V>())), wrapNeg(v), v));
}

void SaturationLine(int32_t* cr, int32_t* cb, const int32_t* saturationTable, bool plainForm,
                    int32_t width) {
    forColumns(0, width, [&](auto d, int32_t x) HWY_ATTR {
        const hn::RebindToUnsigned<decltype(d)> du;
        const auto r = hn::LoadU(d, cr + x);
        const auto b = hn::LoadU(d, cb + x);
        // One table entry, picked by the larger magnitude, scales both components, so their ratio
        // is roughly kept. Values of 1000 and -1600 read entry 1600 / 32 = 50. Comparing unsigned
        // lets the most negative value count as the largest.
        const auto largest = hn::Max(unsignedMagnitude(r), unsignedMagnitude(b));
        const auto n = hn::Min(hn::ShiftRight<5>(largest),
                               hn::Set(du, static_cast<uint32_t>(kSaturationTableSize - 1)));
        const auto t = hn::GatherIndex(d, saturationTable, hn::BitCast(d, n));
        if (plainForm) {
            // A table value of 128 is unity in both forms: 1000 stays 1000 here, while the masked
            // form gives 62 * 128 / 8 = 992, a multiple of 32.
            hn::StoreU(divideTruncating<7>(wrapMul(r, t)), d, cr + x);
            hn::StoreU(divideTruncating<7>(wrapMul(b, t)), d, cb + x);
        } else {
            const auto mask = hn::Set(d, ~31);
            hn::StoreU(hn::And(hn::ShiftRight<3>(wrapMul(hn::ShiftRight<4>(r), t)), mask), d,
                       cr + x);
            hn::StoreU(hn::And(hn::ShiftRight<3>(wrapMul(hn::ShiftRight<4>(b), t)), mask), d,
                       cb + x);
        }
    });
}

void HueLine(int32_t* cr, int32_t* cb, const HueMix& m, int32_t width) {
    // The second half of the mix is added only when the other component is negative; zero counts
    // as positive.
    const int32_t crUp = 8 * m[1];
    const int32_t crDown = 8 * (m[1] + m[3]);
    const int32_t cbUp = 8 * m[0];
    const int32_t cbDown = 8 * (m[0] + m[2]);
    forColumns(0, width, [&](auto d, int32_t x) HWY_ATTR {
        const auto r = hn::LoadU(d, cr + x);
        const auto b = hn::LoadU(d, cb + x);
        const auto zero = hn::Zero(d);
        const auto crFactor = hn::IfThenElse(hn::Lt(b, zero), hn::Set(d, crDown), hn::Set(d, crUp));
        const auto cbFactor = hn::IfThenElse(hn::Lt(r, zero), hn::Set(d, cbDown), hn::Set(d, cbUp));
        // Each component gains a share of the other, and both use the values loaded above, so the
        // new cr does not leak into cb. With m[1] = 16 and cb 400, cr rises by 128 * 400 / 1024 =
        // 50. Nothing is clamped here.
        hn::StoreU(wrapAdd(r, divideTruncating<10>(wrapMul(crFactor, b))), d, cr + x);
        hn::StoreU(wrapAdd(b, divideTruncating<10>(wrapMul(cbFactor, r))), d, cb + x);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(ColourFilterLine);
HWY_EXPORT(ToRgbLine);
HWY_EXPORT(ToneLine);
HWY_EXPORT(ToColourDifferenceLine);
HWY_EXPORT(SaturationLine);
HWY_EXPORT(HueLine);

// The input and output lines must not overlap; the steps below overwrite their own buffers
// instead.
void colourFilterLine(const int32_t* in, int32_t* out, int32_t width, bool running) {
    HWY_DYNAMIC_DISPATCH(ColourFilterLine)(in, out, width, running);
}

void toRgbLine(int32_t* yToRed, int32_t* p1ToGreen, int32_t* p2ToBlue, const ColourNoise& o,
               int32_t width) {
    HWY_DYNAMIC_DISPATCH(ToRgbLine)(yToRed, p1ToGreen, p2ToBlue, o, width);
}

void toneLine(int32_t* v, const int32_t* toneTable, int32_t width) {
    HWY_DYNAMIC_DISPATCH(ToneLine)(v, toneTable, width);
}

// Red is left as it was, while the green and blue buffers return holding cr and cb.
void toColourDifferenceLine(const int32_t* red, int32_t* greenToCr, int32_t* blueToCb,
                            bool plainForm, int32_t width) {
    HWY_DYNAMIC_DISPATCH(ToColourDifferenceLine)(red, greenToCr, blueToCb, plainForm, width);
}

void saturationLine(int32_t* cr, int32_t* cb, const int32_t* saturationTable, bool plainForm,
                    int32_t width) {
    HWY_DYNAMIC_DISPATCH(SaturationLine)(cr, cb, saturationTable, plainForm, width);
}

void hueLine(int32_t* cr, int32_t* cb, const HueMix& m, int32_t width) {
    HWY_DYNAMIC_DISPATCH(HueLine)(cr, cb, m, width);
}

}  // namespace rawmill
#endif
