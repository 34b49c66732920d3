// Coring of the aperture details in vector form, compiled for every CPU target and chosen on the
// running CPU. The table look-up is a gather.

// clang-format off
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/coring.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "simd/columns-inl.h"
#include "simd/table_gather-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/aperture_tables.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// One form for both signs: a negative detail may reach one entry further before the limit, and
// an index below 0 reads entry 0 either way.
template <int kShift, class D>
HWY_INLINE void coreColumns(D d, const int32_t* in, const int32_t* map, int32_t* out,
                            const int16_t* table, int32_t strength) {
    using V = hn::Vec<D>;
    const V v = divideTruncating<kShift>(hn::LoadU(d, in));
    const V th = divideTruncating<3>(wrapMul(hn::Set(d, strength), hn::LoadU(d, map)));
    const auto negative = hn::Lt(v, hn::Zero(d));
    const V magnitude = hn::IfThenElse(negative, wrapNeg(v), v);
    const V cap =
        hn::IfThenElse(negative, hn::Set(d, kCoringEntries), hn::Set(d, kCoringEntries - 1));
    const V n = hn::Min(hn::Max(wrapSub(hn::Min(magnitude, cap), th), hn::Zero(d)),
                        hn::Set(d, kCoringEntries - 1));
    const V entry = gatherSigned16(d, table, kCoringEntries, n);
    hn::StoreU(hn::IfThenElse(negative, wrapNeg(entry), entry), d, out);
}

template <int kShift>
void coreLineShifted(const int32_t* in, const int32_t* map, int32_t* out, int width,
                     const int16_t* table, int32_t strength) {
    forColumns(0, width, [&](auto d, int x) HWY_ATTR {
        coreColumns<kShift>(d, in + x, map + x, out + x, table, strength);
    });
}

void CoreLine(const int32_t* in, const int32_t* map, int32_t* out, int width, const int16_t* table,
              int32_t strength, int32_t divisor) {
    switch (divisor) {
        case 1:
            coreLineShifted<0>(in, map, out, width, table, strength);
            break;
        case 4:
            coreLineShifted<2>(in, map, out, width, table, strength);
            break;
        default:
            coreLineReference(in, map, out, width, table, strength, divisor);
            break;
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(CoreLine);

void coreLine(const int32_t* in, const int32_t* map, int32_t* out, int width, const int16_t* table,
              int32_t strength, int32_t divisor) noexcept {
    HWY_DYNAMIC_DISPATCH(CoreLine)(in, map, out, width, table, strength, divisor);
}

}  // namespace rawmill
#endif
