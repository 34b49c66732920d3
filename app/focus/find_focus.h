#pragma once

#include "focus/focus_curve.h"
#include "focus/focus_figures.h"
#include "focus/focus_rig.h"
#include "focus/lens_driver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sharpline {

struct FindFocusSettings {
    int32_t step = 20;                      // the first move of the search, in motor steps
    int points = 6;                         // points the sweep across the best position aims for
    int framesPerPoint = 3;                 // live frames averaged at each point
    std::chrono::milliseconds settle{100};  // wait after a move before measuring
    int32_t backlash = 40;     // steps a change of direction may take before the optics move
    int32_t smallestStep = 1;  // the drive's limits: a move outside them is split or padded
    int32_t largestStep = 100000;
};

enum class FindFocusPhase { Search, Sweep, FinalApproach, Confirm, Return };

// What a window shows while Find Focus runs; called on the run's thread.
class FindFocusObserver {
  public:
    virtual ~FindFocusObserver() = default;
    virtual void phaseChanged(FindFocusPhase) {}
    virtual void measured(FindFocusPhase, const FocusPoint&) {}
    // Each fitted curve, and why it was refused (empty when it was taken).
    virtual void fitted(const FocusCurve&, const std::string& /*fault*/) {}
};

struct FindFocusResult {
    enum class End { Focused, Aborted, Failed };
    End end = End::Failed;
    int32_t position = 0;             // where the lens was left, in motor steps from the start
    std::optional<FocusCurve> curve;  // the curve the final position came from, if one was taken
    std::optional<FocusReading> confirmation;
    std::vector<FocusPoint> sweep;  // the points of the last sweep
    int measurements = 0;           // every measurement taken, the search's included
    std::string message;            // a plain sentence: what was done, or why it failed
};

// Turns the lens to the sharpest position by itself: a search with growing steps while the figure
// is flat, a sweep in equal steps across the best position, a fitted curve checked for quality
// (one retry at another step size), a final move that always arrives from the sweep's direction,
// and a confirming measurement. Runs on a thread of its own; abort() may come from any thread.
class FindFocus {
  public:
    FindFocus(FocusRig& rig, FigureKind kind, FindFocusSettings settings,
              FindFocusObserver* observer = nullptr);

    // One run per object: positions count from where the lens is when it starts.
    FindFocusResult run();
    // Ends the run at its next step and drives the lens back to where it started.
    void abort() { aborted_ = true; }

  private:
    struct Seen {
        int32_t position = 0;
        FocusReading reading;
    };
    class Stop {};  // unwinds the run when the camera fails or the user aborts

    bool better(const FocusReading& a, const FocusReading& b) const;
    bool worse(const FocusReading& a, const FocusReading& b) const;
    double curveY(const FocusReading& reading, double contrastScale) const;

    DriveEnd moveBy(int32_t steps);
    void moveTo(int32_t target, int direction);
    DriveEnd endOf(const DriveOutcome& outcome);
    FocusReading read(FindFocusPhase phase);
    void enter(FindFocusPhase phase);
    void checkAbort();

    struct Bracket {
        int32_t low = 0, high = 0;  // the best position lies between these
        Seen best;
    };
    Bracket search(int& direction);
    std::vector<FocusPoint> sweepAcross(int32_t centre, int32_t step, int direction);
    std::vector<FocusPoint>::const_iterator bestOf(const std::vector<FocusPoint>& sweep) const;
    FindFocusResult finish(const std::vector<FocusPoint>& sweep,
                           const std::optional<FocusCurve>& curve, int direction);

    FocusRig& rig_;
    FigureKind kind_;
    FindFocusSettings settings_;
    FindFocusObserver* observer_;
    std::atomic<bool> aborted_ = false;

    LensDriver driver_;
    int measurements_ = 0;
    std::string failure_;
};

// "Focused at +312 steps: Star HFR 1.84 px, 14 points, 6.2 s."
std::string findFocusSummary(FigureKind kind, const FindFocusResult& result,
                             std::chrono::milliseconds took);

}  // namespace sharpline
