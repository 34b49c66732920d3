/*
 * Turns wanted lens positions into drive calls on the rig. moveTo() plans one or two legs and runs
 * them through moveBy(), which updates the position and direction from what the rig reports as
 * moved, not from what was asked.
 */
#include "focus/lens_driver.h"

#include <algorithm>
#include <cstdlib>

namespace sharpline {
namespace {

int sign(int32_t v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

}  // namespace

LensDriver::LensDriver(FocusRig& rig, Limits limits) : rig_(rig), limits_(limits) {
    limits_.backlash = std::max<int32_t>(limits_.backlash, 0);
    limits_.smallestStep = std::max<int32_t>(limits_.smallestStep, 1);
    // At least 1 by now; a largest step of 0 would make each part 0 and moveBy() would never end.
    limits_.largestStep = std::max(limits_.largestStep, limits_.smallestStep);
}

DriveOutcome LensDriver::moveBy(int32_t steps) {
    DriveOutcome total;
    while (steps != 0) {
        const int32_t part = std::clamp(steps, -limits_.largestStep, limits_.largestStep);
        const DriveOutcome outcome = rig_.drive(part);
        position_ += outcome.moved;
        total.moved += outcome.moved;
        if (outcome.moved != 0) {
            engaged_ = sign(outcome.moved);
        }
        if (outcome.end != DriveEnd::Moved) {
            total.end = outcome.end;
            total.error = outcome.error;
            return total;
        }
        steps -= part;
    }
    return total;
}

DriveOutcome LensDriver::moveTo(int32_t target, int direction) {
    const int32_t delta = target - position_;
    const bool fromThatSide = engaged_ == direction || limits_.backlash == 0;
    if (delta == 0 && fromThatSide) {
        return {};
    }
    if (sign(delta) == direction && fromThatSide && std::abs(delta) >= limits_.smallestStep) {
        return moveBy(delta);
    }
    // With backlash 30, smallest step 5 and direction +1, going from 150 to 100 runs to 70 first,
    // then up 30. Taking the larger limit keeps this last leg from falling below the smallest
    // step.
    const int32_t before = target - direction * std::max(limits_.backlash, limits_.smallestStep);
    if (before != position_) {
        const DriveOutcome first = moveBy(before - position_);
        if (first.end == DriveEnd::Failed) {
            return first;
        }
    }
    return moveBy(target - position_);
}

}  // namespace sharpline
