#pragma once

#include <cstdint>

// A focusing lens driven by a stepping motor, as the simulated camera and the PTP/IP test camera
// both carry it: a travel range, a hidden position of best focus, a defocus blur that grows with
// the distance from it, and play in the gears.
namespace qxlens {

struct LensSettings {
    int32_t position = 500;  // motor and optics, 0 (near end) .. travel (far end)
    int32_t bestPosition = 500;
    int32_t travel = 1000;
    double blurPerStep = 0.05;  // pixels of the 3072-wide picture per step from best focus
    int32_t backlash = 0;       // steps a change of direction takes before the optics follow
    int32_t minStep = 1;        // a smaller move is refused
    int32_t maxStep = 5000;     // a larger move is refused
};

enum class DriveOutcome { Moved, AtLimit, TooSmall, TooLarge };

struct DriveResult {
    DriveOutcome outcome = DriveOutcome::Moved;
    int32_t moved = 0;  // motor steps made, signed
};

class LensModel {
  public:
    explicit LensModel(const LensSettings& settings = {});

    // Moves the motor `steps` (negative: nearer). The optics follow once the play is taken up
    // and stop at either end of the travel, which ends the move there.
    DriveResult drive(int32_t steps);

    void setStepLimits(int32_t minStep, int32_t maxStep);

    int32_t motorPosition() const { return optical_ + slack_; }
    int32_t opticalPosition() const { return optical_; }
    double blurRadius() const;
    const LensSettings& settings() const { return settings_; }

  private:
    LensSettings settings_;
    int32_t optical_;
    // Motor ahead of the optics towards the far end, 0..backlash: at 0 the gears bear on the
    // near side, so a far move first takes up `backlash` steps (and a near move none).
    int32_t slack_ = 0;
};

}  // namespace qxlens
