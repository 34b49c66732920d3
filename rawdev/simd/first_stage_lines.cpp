// The white balance and the VHDiff measure of one line in vector form, compiled for every CPU
// target and chosen on the running CPU. The exposure look-up is a gather.

// clang-format off
#undef HWY_TARGET_INCLUDE
// Scales a line by alternating column gains into values of at most 4095, and measures on another
// how much more it changes vertically than horizontally. foreach_target.h includes the source
// again for each CPU target, so each kernel exists once per target namespace. The HWY_ONCE part is
// compiled a single time and holds the plain functions that callers use.
#define HWY_TARGET_INCLUDE "simd/first_stage_lines.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include <algorithm>

#include "simd/columns-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/vhdiff_stage.h"
#include "stages/white_balance_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

template <bool kTable>
void balanceLine(const int32_t* source, int32_t width, int32_t gainEven, int32_t gainOdd,
                 const int32_t* exposureTable, int32_t* out) {
    forColumns(0, width, [&](auto d, int32_t x) HWY_ATTR {
        auto value = hn::LoadU(d, source + x);
        if constexpr (kTable) {
            // Clamping the index keeps the gather inside the table: a sample of -5 reads entry 0.
            value = hn::GatherIndex(d, exposureTable, clampLanes(value, 0, kExposureTableSize - 1));
        }
        const auto gain = byColumnParity(hn::Set(d, gainEven), hn::Set(d, gainOdd), x);
        // The quotient is within 2^22: adding the pedestal cannot wrap.
        const auto balanced = hn::Add(divideTruncating<10>(wrapMul(value, gain)), hn::Set(d, 128));
        // Only the top is limited here: with gain 1024 a value of 1000 gives 1128, while 4000
        // gives 4128 and is stored as 4095.
        hn::StoreU(hn::Min(balanced, hn::Set(d, 4095)), d, out + x);
    });
}

void WhiteBalanceLine(const int32_t* source, int32_t width, int32_t gainEven, int32_t gainOdd,
                      const int32_t* exposureTable, int32_t* out) {
    // Null means no look-up. Deciding once per line keeps the test out of the column loop, and the
    // false form never reads the pointer.
    if (exposureTable != nullptr) {
        balanceLine<true>(source, width, gainEven, gainOdd, exposureTable, out);
    } else {
        balanceLine<false>(source, width, gainEven, gainOdd, exposureTable, out);
    }
}

void VhDiffLine(const int32_t* const rows[5], int32_t width, int32_t* out) {
    // Two columns at either end have no neighbours two apart: 0.
    for (int32_t x = 0; x < std::min(width, 2); ++x) {
        out[x] = 0;
    }
    // Starting no earlier than column 2 keeps a width of 1 from writing out[-1].
    for (int32_t x = std::max(width - 2, 2); x < width; ++x) {
        out[x] = 0;
    }
    const int32_t* s = rows[2];
    // Stopping at width - 2 keeps the loads at x + 2 within the line; up to width 4 the range is
    // empty.
    forColumns(2, width - 2, [&](auto d, int32_t x) HWY_ATTR {
        const auto at = [&](const int32_t* line, int32_t column) {
            return hn::LoadU(d, line + column);
        };
        const auto centre = at(s, x);
        const auto c2 = wrapAdd(centre, centre);
        const auto vertical =
            wrapAdd(wrapMagnitude(wrapSub(wrapSub(c2, at(rows[0], x)), at(rows[4], x))),
                    wrapMagnitude(wrapSub(at(rows[1], x), at(rows[3], x))));
        const auto horizontal =
            wrapAdd(wrapMagnitude(wrapSub(wrapSub(c2, at(s, x - 2)), at(s, x + 2))),
                    wrapMagnitude(wrapSub(at(s, x - 1), at(s, x + 1))));
        hn::StoreU(wrapSub(vertical, horizontal), d, out + x);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(WhiteBalanceLine);
HWY_EXPORT(VhDiffLine);

void whiteBalanceLine(const int32_t* source, int32_t width, int32_t gainEven, int32_t gainOdd,
                      const int32_t* exposureTable, int32_t* out) {
    HWY_DYNAMIC_DISPATCH(WhiteBalanceLine)(source, width, gainEven, gainOdd, exposureTable, out);
}

void vhDiffLine(const int32_t* const rows[5], int32_t width, int32_t* out) {
    HWY_DYNAMIC_DISPATCH(VhDiffLine)(rows, width, out);
}

}  // namespace rawmill
#endif
