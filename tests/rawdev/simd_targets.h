#pragma once

// Runs a test body once per vector target this CPU supports, each forced in turn, so every
// compiled form of a kernel is checked here, not only the one the CPU would pick.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <string>

#include "simd/targets.h"

namespace rawmill::testing {

template <class Body>
void forEachSimdTarget(Body body) {
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(std::string("target ") + hwy::TargetName(target));
        // A forced target that did not take would test the same form twice.
        ASSERT_STREQ(activeSimdTarget(), hwy::TargetName(target));
        body();
    }
    hwy::SetSupportedTargetsForTest(0);
}

}  // namespace rawmill::testing
