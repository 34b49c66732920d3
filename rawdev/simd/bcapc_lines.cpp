// The three steps of the aperture threshold map in vector form, compiled for every CPU target and
// chosen on the running CPU: vertical detail (whole line), horizontal detail and threshold
// (inner columns). The level look-up is a gather.

// clang-format off
#undef HWY_TARGET_INCLUDE
// Turns sample lines into a line of thresholds through separate passes over int32 lines. The
// vertical and horizontal passes each produce a second-difference signal, and the threshold pass
// takes a luma line and a detail line, looks up a level by luma and lowers it where the averaged
// detail is high. The passes do not call one another, so the caller orders them and fills the end
// columns that the inner passes leave unwritten.
#define HWY_TARGET_INCLUDE "simd/bcapc_lines.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "simd/columns-inl.h"
#include "simd/table_gather-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/bcapc_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The weights are -1, -2, 1, 4, 1, -2, -1 over 8 and add up to 0, so equal lines give 0.
void BcapcVerticalLine(SevenLines h, int32_t* out, int width) {
    const int32_t *m3 = h[0], *m2 = h[1], *m1 = h[2], *c = h[3], *p1 = h[4], *p2 = h[5], *p3 = h[6];
    forColumns(0, width, [&](auto d, int x) HWY_ATTR {
        const auto cv = hn::LoadU(d, c + x);
        const auto centre =
            wrapSub(wrapSub(wrapAdd(cv, cv), hn::LoadU(d, m2 + x)), hn::LoadU(d, p2 + x));
        const auto near =
            wrapAdd(wrapAdd(centre, centre), wrapAdd(hn::LoadU(d, p1 + x), hn::LoadU(d, m1 + x)));
        const auto far = wrapAdd(hn::LoadU(d, m3 + x), hn::LoadU(d, p3 + x));
        // This shift rounds down, unlike the truncating division of the horizontal pass: -9
        // becomes -2 here, not -1.
        hn::StoreU(hn::ShiftRight<3>(wrapSub(near, far)), d, out + x);
    });
}

void BcapcHorizontalInterior(const int32_t* p, int32_t* out, int width) {
    forColumns(2, width - 2, [&](auto d, int x) HWY_ATTR {
        const auto v = hn::LoadU(d, p + x);
        const auto sides = wrapAdd(hn::LoadU(d, p + x + 2), hn::LoadU(d, p + x - 2));
        hn::StoreU(divideTruncating<1>(wrapSub(wrapAdd(v, v), sides)), d, out + x);
    });
}

void BcapcThresholdInterior(const int32_t* luma, const int32_t* detail, const int16_t* levelTable,
                            const ThresholdLimits& limits, int32_t* out, int width) {
    // The detail window runs from x - 1 to x + 2, so the last column written is width - 3.
    forColumns(1, width - 2, [&](auto d, int x) HWY_ATTR {
        // Luma is cut to steps of 64 and clamped at both ends, which keeps the gather inside the
        // table for negative or very bright samples.
        const auto k = hn::Min(hn::Max(hn::ShiftRight<6>(hn::LoadU(d, luma + x)), hn::Zero(d)),
                               hn::Set(d, kApertureLevelEntries - 1));
        const auto sum =
            wrapAdd(wrapAdd(hn::LoadU(d, detail + x - 1), hn::LoadU(d, detail + x)),
                    wrapAdd(hn::LoadU(d, detail + x + 1), hn::LoadU(d, detail + x + 2)));
        const auto mean = divideTruncating<2>(sum);
        const auto e = gatherSigned16(d, levelTable, kApertureLevelEntries, k);
        // Both factors are in eighths of the table level. With a level of 40, a detailFactor of 16
        // gives a limit of 80 and a reduction of 4 a lowered value of 20.
        const auto detailLimit = hn::ShiftRight<3>(wrapMul(hn::Set(d, limits.detailFactor), e));
        const auto reduced = hn::ShiftRight<3>(wrapMul(hn::Set(d, limits.reduction), e));
        // AndNot inverts its first argument: the level is lowered only if k is at most levelLimit
        // and the mean is strictly above the limit. In the example a mean of 81 gives 20 and a
        // mean of 80 keeps 40.
        const auto reduce =
            hn::AndNot(hn::Gt(k, hn::Set(d, limits.levelLimit)), hn::Gt(mean, detailLimit));
        hn::StoreU(hn::IfThenElse(reduce, reduced, e), d, out + x);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(BcapcVerticalLine);
HWY_EXPORT(BcapcHorizontalInterior);
HWY_EXPORT(BcapcThresholdInterior);

void bcapcVerticalLine(SevenLines h, int32_t* out, int width) noexcept {
    HWY_DYNAMIC_DISPATCH(BcapcVerticalLine)(h, out, width);
}

void bcapcHorizontalInterior(const int32_t* p, int32_t* out, int width) noexcept {
    HWY_DYNAMIC_DISPATCH(BcapcHorizontalInterior)(p, out, width);
}

void bcapcThresholdInterior(const int32_t* luma, const int32_t* detail, const int16_t* levelTable,
                            const ThresholdLimits& limits, int32_t* out, int width) noexcept {
    HWY_DYNAMIC_DISPATCH(BcapcThresholdInterior)(luma, detail, levelTable, limits, out, width);
}

}  // namespace rawmill
#endif
