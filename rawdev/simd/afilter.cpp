// The A-Filter detail signal of one line in vector form, compiled for every CPU target and chosen
// on the running CPU. The gain look-up is a gather.

// clang-format off
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/afilter.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "simd/columns-inl.h"
#include "simd/edge_gain-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/afilter_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

template <class D>
HWY_INLINE void aFilterAt(D d, const AFilterInputs& in, int32_t* out, const int32_t* directionGain,
                          bool undamped, int32_t x) {
    const auto v = hn::LoadU(d, in.direction + x);
    const auto magnitude = wrapMagnitude(v);
    const auto strength =
        undamped ? magnitude : dampedStrength(hn::LoadU(d, in.green + x), magnitude);
    const auto gain = gainAt(directionGain, strength);
    const auto vertical = hn::Lt(v, hn::Zero(d));
    const auto base =
        hn::IfThenElse(vertical, wrapMul(hn::Set(d, 4), hn::LoadU(d, in.vertical + x)),
                       wrapMul(hn::Set(d, 8), hn::LoadU(d, in.horizontal + x)));
    const auto detail = wrapMul(wrapSub(base, hn::LoadU(d, in.smooth + x)), gain);
    hn::StoreU(divideTruncating<5>(detail), d, out + x);
}

void AFilterLine(const AFilterInputs& in, int32_t* out, const int32_t* directionGain, bool undamped,
                 int32_t width) {
    forColumns(0, width, [&](auto d, int32_t x) HWY_ATTR {
        aFilterAt(d, in, out, directionGain, undamped, x);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(AFilterLine);

void aFilterLine(const AFilterInputs& in, int32_t* out, const int32_t* directionGain, bool undamped,
                 int32_t width) {
    HWY_DYNAMIC_DISPATCH(AFilterLine)(in, out, directionGain, undamped, width);
}

}  // namespace rawmill
#endif
