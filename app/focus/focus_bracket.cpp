/*
 * Works out the lens positions of a focus stack and runs the series: move, shoot, write the file
 * and CSV line, report, then the next shot. The plan is checked in full before the lens is driven,
 * so a plan that can't work costs no movement. The running thread shares just two flags with its
 * callers, paused_ and aborted_, both under mutex_, and looks at them before each move. Each early
 * return hands back what was taken until then.
 */
#include "focus/focus_bracket.h"

#include <QDir>

#include <cmath>
#include <cstdlib>

namespace sharpline {
namespace {

// A reason as part of a longer sentence.
QString clause(QString reason) {
    // The messages in run() put their own full stop after the reason, so trailing ones are cut
    // here, however many there are.
    while (reason.endsWith(QLatin1Char('.'))) {
        reason.chop(1);
    }
    return reason;
}

}  // namespace

std::vector<int32_t> bracketPositions(const BracketPlan& plan) {
    // Widened before subtracting, since the distance between two 32-bit positions may not fit in
    // 32 bits. The sign is kept: the far end may have the lower count.
    const int64_t span = int64_t(plan.farEnd) - plan.nearEnd;
    std::vector<int32_t> positions;
    if (span == 0) {
        return positions;
    }
    if (plan.shots > 0) {
        if (plan.shots < 2) {
            return positions;
        }
        // Ends 0 and 10 with 4 shots give 0, 3, 7, 10. More shots than motor steps make positions
        // repeat.
        for (int i = 0; i < plan.shots; ++i) {
            // Rounded from the whole span each time, so the steps differ by one at most.
            positions.push_back(plan.nearEnd +
                                int32_t(std::llround(double(span) * i / (plan.shots - 1))));
        }
        return positions;
    }
    if (plan.step <= 0) {
        return positions;
    }
    const int direction = span > 0 ? 1 : -1;
    // The far end is taken only when the step divides the span: from 100 to 0 by 30 gives 100, 70,
    // 40, 10.
    for (int64_t offset = 0; offset <= std::llabs(span); offset += plan.step) {
        positions.push_back(plan.nearEnd + direction * int32_t(offset));
    }
    // A step longer than the span leaves the near end alone, which is no series.
    return positions.size() >= 2 ? positions : std::vector<int32_t>{};
}

// The rig and the observer are held, not owned, so both must outlive this object; the observer may
// be null. `lensPosition` is the session's count at which driver_ starts from 0.
FocusBracket::FocusBracket(FocusRig& rig, LensDriver::Limits limits, int32_t lensPosition,
                           BracketPlan plan, FocusStackFolder folder, FigureOf figureOf,
                           BracketObserver* observer)
    : rig_(rig),
      driver_(rig, limits),
      origin_(lensPosition),
      plan_(plan),
      folder_(std::move(folder)),
      figureOf_(std::move(figureOf)),
      observer_(observer) {}

// Wakes nobody: the flag is read before the next move, so a shot under way is finished first.
void FocusBracket::pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void FocusBracket::resume() {
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    changed_.notify_all();
}

void FocusBracket::abort() {
    {
        std::lock_guard lock(mutex_);
        // Stays set for good, so a later run() with a usable plan ends before its first move.
        aborted_ = true;
    }
    changed_.notify_all();
}

bool FocusBracket::waitWhilePaused() {
    std::unique_lock lock(mutex_);
    // The observer is called without the lock, so it may itself call resume() or abort(), which
    // take the same mutex.
    if (paused_ && !aborted_ && observer_) {
        lock.unlock();
        observer_->paused();
        lock.lock();
    }
    // The condition is tested before sleeping, so a resume() that came during the observer's call
    // is not missed.
    changed_.wait(lock, [&] { return !paused_ || aborted_; });
    return !aborted_;
}

bool FocusBracket::takeShot(int shot, int of, int32_t position, QString* problem) {
    std::string error;
    const std::optional<std::vector<unsigned char>> picture = rig_.shoot(&error);
    if (!picture) {
        *problem = QString::fromStdString(error.empty() ? "the camera sent no picture" : error);
        return false;
    }
    const std::optional<double> figure = figureOf_ ? figureOf_(*picture) : std::nullopt;
    // The picture goes to disk before its CSV line, and the observer hears of the shot once both
    // have succeeded. If the CSV line fails, the shot does not count as taken.
    if (!folder_.writeShot(shot, *picture, problem) ||
        !folder_.addToCsv(shot, position, figure, problem)) {
        return false;
    }
    if (observer_) {
        observer_->shotTaken(shot, of, position, *picture,
                             QDir(folder_.path()).filePath(FocusStackFolder::fileName(shot)));
    }
    return true;
}

BracketResult FocusBracket::run() {
    BracketResult result;
    result.folder = folder_.path();
    const std::vector<int32_t> positions = bracketPositions(plan_);
    result.planned = int(positions.size());
    // Captures by reference, so the sentence tells the count at the moment it is called.
    const auto kept = [&] {
        return QStringLiteral("%1 of %2 shots are in %3.")
            .arg(result.taken)
            .arg(result.planned)
            .arg(QDir::toNativeSeparators(result.folder));
    };
    // result.end starts as Failed, so the returns that don't set it report a failure.
    if (positions.empty()) {
        result.message = QStringLiteral("Mark two different ends and at least two shots first.");
        return result;
    }
    const int direction = positions.back() > positions.front() ? 1 : -1;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        if (std::abs(positions[i] - positions[i - 1]) < driver_.limits().smallestStep) {
            result.message = QStringLiteral(
                "The steps between shots are smaller than the lens can move: take fewer shots.");
            return result;
        }
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (!waitWhilePaused()) {
            result.end = BracketResult::End::Aborted;
            result.message = QStringLiteral("Focus stack stopped. ") + kept();
            return result;
        }
        // The first move takes up the backlash; the others all go the same way.
        const DriveOutcome moved = driver_.moveTo(positions[i] - origin_, direction);
        // The driver's own count is compared too, so a picture is never taken at a position other
        // than the planned one. With origin 500, position 620 is 120 to the driver.
        if (moved.end != DriveEnd::Moved || driver_.position() + origin_ != positions[i]) {
            const QString why =
                moved.end == DriveEnd::EndOfTravel
                    ? QStringLiteral("the lens reached the end of its travel")
                : moved.end == DriveEnd::StepTooSmall
                    ? QStringLiteral("the camera refused a step this small")
                    : QString::fromStdString(moved.error.empty() ? "the lens did not move"
                                                                 : moved.error);
            result.message = QStringLiteral("Focus stack ended before shot %1: %2. ")
                                 .arg(i + 1)
                                 .arg(clause(why)) +
                             kept();
            return result;
        }
        const int shot = int(i) + 1;
        QString problem;
        if (!takeShot(shot, result.planned, positions[i], &problem)) {
            result.message = QStringLiteral("Focus stack ended at shot %1: %2. ")
                                 .arg(shot)
                                 .arg(clause(problem)) +
                             kept();
            return result;
        }
        ++result.taken;
        result.positions.push_back(positions[i]);
    }
    result.end = BracketResult::End::Complete;
    result.message = QStringLiteral("Focus stack complete: ") + kept();
    return result;
}

}  // namespace sharpline
