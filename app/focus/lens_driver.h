#pragma once

#include "focus/focus_rig.h"

#include <cstdint>

namespace sharpline {

// Drives a focus rig by motor steps and keeps count: where the motor is from where counting
// began, and which way it last moved. Moves beyond the drive's largest step are split; a move
// that must arrive from a given side overshoots by the backlash first, so that the optics sit
// where they sat the last time the lens passed that position from the same side.
class LensDriver {
  public:
    struct Limits {
        int32_t backlash = 0;
        int32_t smallestStep = 1;
        int32_t largestStep = 100000;
    };

    LensDriver(FocusRig& rig, Limits limits);

    int32_t position() const { return position_; }
    const Limits& limits() const { return limits_; }

    // Moves by `steps` (negative: nearer). Ends early at the end of the travel, on a refused
    // step or a failure, with position() counting what did move.
    DriveOutcome moveBy(int32_t steps);
    // Arrives at `target` moving in `direction` (+1 or -1).
    DriveOutcome moveTo(int32_t target, int direction);

  private:
    FocusRig& rig_;
    Limits limits_;
    int32_t position_ = 0;
    int engaged_ = 0;  // direction of the last move, 0 before the first
};

}  // namespace sharpline
