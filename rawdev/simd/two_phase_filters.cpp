// The two-phase horizontal filters of the demosaic stages in vector form, compiled for every CPU
// target and chosen on the running CPU. Both phases are computed for every lane and the lane's
// column parity picks one.

// clang-format off
#undef HWY_TARGET_INCLUDE
// Runs one horizontal filter, with separate taps for even and odd columns, over columns begin to
// end - 1 of a line. The switch in TwoPhaseColumns turns the run-time filter into a template
// argument, so filterColumns reads its taps from kTwoPhaseTaps at compile time and tapAt contains
// only the arithmetic they need. Samples up to two columns outside the range may be read, so the
// caller must keep them readable.
#define HWY_TARGET_INCLUDE "simd/two_phase_filters.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "stages/two_phase_filters.h"
#include "simd/columns-inl.h"
#include "simd/wrapping-inl.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

template <class D>
HWY_INLINE hn::Vec<D> at(D d, const int32_t* o, int32_t x) {
    return hn::LoadU(d, o + x);
}

// Forms the tap's weighted sum, multiplies it by the scale and only then divides, so no fraction
// is lost before the scaling.
template <Tap kTap, class D>
HWY_INLINE hn::Vec<D> tapAt(D d, const int32_t* o, int32_t x) {
    hn::Vec<D> sum;
    // Weights 1-6-1 on every second column add up to 8: a flat 100 gives 800 before scale and
    // shift.
    if constexpr (kTap.sum == TapSum::kSameColour) {
        sum =
            wrapAdd(wrapAdd(at(d, o, x - 2), wrapMul(hn::Set(d, 6), at(d, o, x))), at(d, o, x + 2));
    } else if constexpr (kTap.sum == TapSum::kNeighbours) {
        sum = wrapAdd(at(d, o, x - 1), at(d, o, x + 1));
    } else if constexpr (kTap.sum == TapSum::kOwn) {
        // Doubling the sample gives the same total weight of 2 as the neighbour sum, so a flat 100
        // yields 200 in both.
        sum = wrapAdd(at(d, o, x), at(d, o, x));
    } else {
        const auto centre = at(d, o, x);
        sum = wrapAdd(wrapAdd(at(d, o, x - 1), wrapAdd(centre, centre)), at(d, o, x + 1));
    }
    if constexpr (kTap.scale != 1) {
        sum = wrapMul(hn::Set(d, kTap.scale), sum);
    }
    // Truncation matters for negative sums: -5 with a shift of 1 gives -2, where a bare arithmetic
    // shift would give -3.
    return divideTruncating<kTap.shift>(sum);
}

// The output must not overlap the input, because a later block still reads samples one or two
// columns before its own start.
template <TwoPhaseFilter kFilter>
void filterColumns(const int32_t* o, int32_t begin, int32_t end, int32_t* out) {
    constexpr TwoPhaseTaps kTaps = kTwoPhaseTaps[static_cast<int>(kFilter)];
    forColumns(begin, end, [&](auto d, int32_t x) HWY_ATTR {
        const auto even = tapAt<kTaps.even>(d, o, x);
        const auto odd = tapAt<kTaps.odd>(d, o, x);
        // The column x goes along because a block can start on an odd column, for instance when
        // begin is 1, and lane 0 then needs the odd result.
        hn::StoreU(byColumnParity(even, odd, x), d, out + x);
    });
}

void TwoPhaseColumns(TwoPhaseFilter filter, const int32_t* o, int32_t begin, int32_t end,
                     int32_t* out) {
    // Each case returns directly; a value outside the list leaves the output unwritten.
    switch (filter) {
        case TwoPhaseFilter::kHorizontalRed:
            return filterColumns<TwoPhaseFilter::kHorizontalRed>(o, begin, end, out);
        case TwoPhaseFilter::kHorizontalBlue:
            return filterColumns<TwoPhaseFilter::kHorizontalBlue>(o, begin, end, out);
        case TwoPhaseFilter::kVerticalFirstRed:
            return filterColumns<TwoPhaseFilter::kVerticalFirstRed>(o, begin, end, out);
        case TwoPhaseFilter::kVerticalFirstBlue:
            return filterColumns<TwoPhaseFilter::kVerticalFirstBlue>(o, begin, end, out);
        case TwoPhaseFilter::kSmoothEven:
            return filterColumns<TwoPhaseFilter::kSmoothEven>(o, begin, end, out);
        case TwoPhaseFilter::kSmoothOdd:
            return filterColumns<TwoPhaseFilter::kSmoothOdd>(o, begin, end, out);
        case TwoPhaseFilter::kSmoothGreen:
            return filterColumns<TwoPhaseFilter::kSmoothGreen>(o, begin, end, out);
        case TwoPhaseFilter::kSpreadEven:
            return filterColumns<TwoPhaseFilter::kSpreadEven>(o, begin, end, out);
        case TwoPhaseFilter::kSpreadOdd:
            return filterColumns<TwoPhaseFilter::kSpreadOdd>(o, begin, end, out);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(TwoPhaseColumns);

void twoPhaseColumns(TwoPhaseFilter filter, const int32_t* o, int32_t begin, int32_t end,
                     int32_t* out) {
    HWY_DYNAMIC_DISPATCH(TwoPhaseColumns)(filter, o, begin, end, out);
}

}  // namespace rawmill
#endif
