/*
 * Simulates a focus motor one step at a time, with play in the gears between motor and optics. The
 * constructor brings the settings into a usable range, drive changes the two position fields, and
 * the blur follows from the optical position alone.
 */
#include "lens_model.h"

#include <algorithm>
#include <cstdlib>

namespace qxlens {

LensModel::LensModel(const LensSettings& settings) : settings_(settings) {
    settings_.travel = std::max(0, settings_.travel);
    settings_.backlash = std::max(0, settings_.backlash);
    setStepLimits(settings_.minStep, settings_.maxStep);
    optical_ = std::clamp(settings_.position, 0, settings_.travel);
}

void LensModel::setStepLimits(int32_t minStep, int32_t maxStep) {
    settings_.minStep = std::max(1, minStep);
    settings_.maxStep = std::max(settings_.minStep, maxStep);
}

DriveResult LensModel::drive(int32_t steps) {
    // Widened first, because the magnitude of the smallest int32_t does not fit in 32 bits.
    const int64_t size = std::llabs(static_cast<int64_t>(steps));
    if (size < settings_.minStep) {
        return {DriveOutcome::TooSmall, 0};
    }
    if (size > settings_.maxStep) {
        return {DriveOutcome::TooLarge, 0};
    }
    const int32_t direction = steps > 0 ? 1 : -1;
    DriveResult result;
    for (int64_t i = 0; i < size; ++i) {
        // With a backlash of 3 and no slack, drive(5) spends 3 steps here and moves the optics by
        // 2, yet reports 5.
        if (direction > 0 && slack_ < settings_.backlash) {
            ++slack_;
        } else if (direction < 0 && slack_ > 0) {
            --slack_;
        } else if (optical_ + direction < 0 || optical_ + direction > settings_.travel) {
            result.outcome = DriveOutcome::AtLimit;
            break;
        } else {
            optical_ += direction;
        }
        result.moved += direction;
    }
    return result;
}

double LensModel::blurRadius() const {
    return std::abs(optical_ - settings_.bestPosition) * settings_.blurPerStep;
}

}  // namespace qxlens
