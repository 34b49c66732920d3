#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sharpline {

// How one focus move ended.
enum class DriveEnd {
    Moved,         // the lens moved the whole way asked
    EndOfTravel,   // it stopped at the end of its travel, after `moved` steps
    StepTooSmall,  // the camera refused a move this small; nothing moved
    Failed,        // the camera refused or is gone; `error` says why
};

struct DriveOutcome {
    DriveEnd end = DriveEnd::Moved;
    int32_t moved = 0;  // signed motor steps actually moved
    std::string error;
};

// The focus figure at one lens position, averaged over `frames` frames.
struct FocusReading {
    std::optional<double> value;  // none: nothing to measure (Star HFR without stars)
    double spread = 0;            // standard error of the mean
    int frames = 0;
};

// What Find Focus and focus bracketing need of a camera: move the lens, measure the picture, take
// a shot. Calls block until done; an implementation over a camera session waits for its answers,
// so the algorithms run on a thread of their own, never on the window's.
class FocusRig {
  public:
    virtual ~FocusRig() = default;

    // Moves the lens by `steps` motor steps (negative: nearer) and returns once it has stopped.
    virtual DriveOutcome drive(int32_t steps) = 0;
    // Waits `settle`, then measures the figure over `frames` live frames (or one test shot when
    // the camera has no live view). None when the camera failed; `error` says why.
    virtual std::optional<FocusReading> measure(int frames, std::chrono::milliseconds settle,
                                                std::string* error) = 0;
    // Takes one shot and returns the picture file's bytes (JPEG); none when the camera failed.
    virtual std::optional<std::vector<unsigned char>> shoot(std::string* error) = 0;
};

}  // namespace sharpline
