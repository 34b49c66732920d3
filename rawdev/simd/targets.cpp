// clang-format off
#undef HWY_TARGET_INCLUDE
// Reports which CPU target Highway's dispatch picks: each compiled copy of TargetName returns the
// name of its own target, and activeSimdTarget calls the copy chosen for the running CPU.
#define HWY_TARGET_INCLUDE "simd/targets.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "simd/targets.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

const char* TargetName() {
    return hwy::TargetName(HWY_TARGET);
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

HWY_EXPORT(TargetName);

const char* activeSimdTarget() {
    return HWY_DYNAMIC_DISPATCH(TargetName)();
}

}  // namespace rawmill
#endif
