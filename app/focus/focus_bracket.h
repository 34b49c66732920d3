#pragma once

#include "focus/focus_rig.h"
#include "focus/focus_stack_folder.h"
#include "focus/lens_driver.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace sharpline {

// A focus stack from one marked end to the other. Positions count motor steps on the session's
// own count, as the marks were taken.
struct BracketPlan {
    int32_t nearEnd = 0;
    int32_t farEnd = 0;
    int shots = 0;     // the number of shots, ends included; or
    int32_t step = 0;  // the steps between shots (used when shots is 0)
};

// The positions of the plan's shots, in the order they are taken (from the near end); empty when
// the plan makes no series (fewer than two shots, no step, both ends the same).
std::vector<int32_t> bracketPositions(const BracketPlan& plan);

class BracketObserver {
  public:
    virtual ~BracketObserver() = default;
    // Shot `shot` of `of` is in its file; `picture` is what the camera sent.
    virtual void shotTaken(int /*shot*/, int /*of*/, int32_t /*position*/,
                           const std::vector<unsigned char>& /*picture*/, const QString& /*file*/) {
    }
    // The series waits for resume() or abort().
    virtual void paused() {}
};

struct BracketResult {
    enum class End { Complete, Aborted, Failed };
    End end = End::Failed;
    int taken = 0;
    int planned = 0;
    std::vector<int32_t> positions;  // where each shot was taken
    QString folder;
    QString message;  // a plain sentence for the user
};

// Drives from the near end to the far end, always moving one way (the backlash taken up before
// the first shot), takes a shot at each position and keeps every picture in its own numbered
// file with a CSV line. Runs on a thread of its own; pause(), resume() and abort() may come from
// any thread and take effect between shots. A failure ends the series with what was taken kept.
class FocusBracket {
  public:
    // The figure of one picture, for the CSV; none when it has none.
    using FigureOf = std::function<std::optional<double>(const std::vector<unsigned char>&)>;

    FocusBracket(FocusRig& rig, LensDriver::Limits limits, int32_t lensPosition, BracketPlan plan,
                 FocusStackFolder folder, FigureOf figureOf, BracketObserver* observer = nullptr);

    BracketResult run();
    void pause();
    void resume();
    void abort();

  private:
    bool waitWhilePaused();  // false once aborted
    bool takeShot(int shot, int of, int32_t position, QString* problem);

    FocusRig& rig_;
    LensDriver driver_;
    int32_t origin_;  // the session's count where the driver's count is 0
    BracketPlan plan_;
    FocusStackFolder folder_;
    FigureOf figureOf_;
    BracketObserver* observer_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool paused_ = false;
    bool aborted_ = false;
};

}  // namespace sharpline
