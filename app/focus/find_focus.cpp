#include "focus/find_focus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sharpline {
namespace {

// A change counts once it stands clear of the measuring noise and of the figure's own jitter.
constexpr double kNoiseSigmas = 3.0;
constexpr double kLeastChange = 0.03;
// The sweep has clearly passed the best once a point is this much worse than the best one.
constexpr double kPassedRatio = 1.45;
// Share of the distance to the best, as the arm's slope predicts it, that one search move takes:
// the prediction overshoots by the figure's floor near the best.
constexpr double kJumpShare = 0.8;
// The search's steps grow to at most this many first steps, so that they cannot leap over the
// whole of the range where the figure shows anything.
constexpr int32_t kMostGrowth = 8;
// Bounds on the search, so a lens that never shows anything ends with a message.
constexpr int kMostSearchMoves = 20;
// A confirmation this much worse than the best measured point sends the lens there instead.
constexpr double kConfirmSlack = 0.08;

}  // namespace

FindFocus::FindFocus(FocusRig& rig, FigureKind kind, FindFocusSettings settings,
                     FindFocusObserver* observer)
    : rig_(rig),
      kind_(kind),
      settings_(settings),
      observer_(observer),
      driver_(rig, {settings.backlash, settings.smallestStep, settings.largestStep}) {
    settings_.smallestStep = driver_.limits().smallestStep;
    settings_.largestStep = driver_.limits().largestStep;
    settings_.step = std::max(settings_.step, settings_.smallestStep);
    settings_.points = std::max(settings_.points, 5);
    settings_.framesPerPoint = std::max(settings_.framesPerPoint, 1);
}

bool FindFocus::better(const FocusReading& a, const FocusReading& b) const {
    if (!a.value) {
        return false;
    }
    if (!b.value) {
        return true;
    }
    const double gain = higherIsSharper(kind_) ? *a.value - *b.value : *b.value - *a.value;
    const double noise = kNoiseSigmas * std::hypot(a.spread, b.spread);
    return gain > noise && gain > kLeastChange * std::fabs(*b.value);
}

bool FindFocus::worse(const FocusReading& a, const FocusReading& b) const {
    return better(b, a);
}

// The figure as a value that falls towards focus and grows in proportion to the defocus far from
// it: the radius itself, or the square root of the reciprocal of the contrast (which falls off
// as one over the blur squared).
double FindFocus::curveY(const FocusReading& reading, double contrastScale) const {
    if (!reading.value || !(*reading.value > 0)) {
        return 0;
    }
    return higherIsSharper(kind_) ? std::sqrt(contrastScale / *reading.value) : *reading.value;
}

void FindFocus::checkAbort() {
    if (aborted_) {
        throw Stop{};
    }
}

void FindFocus::enter(FindFocusPhase phase) {
    if (observer_) {
        observer_->phaseChanged(phase);
    }
}

DriveEnd FindFocus::moveBy(int32_t steps) {
    checkAbort();
    return endOf(driver_.moveBy(steps));
}

void FindFocus::moveTo(int32_t target, int direction) {
    checkAbort();
    endOf(driver_.moveTo(target, direction));
}

DriveEnd FindFocus::endOf(const DriveOutcome& outcome) {
    if (outcome.end == DriveEnd::Failed) {
        failure_ = outcome.error.empty() ? "the camera did not move the lens" : outcome.error;
        throw Stop{};
    }
    return outcome.end;
}

FocusReading FindFocus::read(FindFocusPhase phase) {
    checkAbort();
    std::string error;
    const std::optional<FocusReading> reading =
        rig_.measure(settings_.framesPerPoint, settings_.settle, &error);
    if (!reading) {
        failure_ = error.empty() ? "the camera sent no picture to measure" : error;
        throw Stop{};
    }
    ++measurements_;
    if (observer_ && reading->value) {
        observer_->measured(phase, {double(driver_.position()), *reading->value, reading->spread});
    }
    return *reading;
}

// Finds the stretch of the travel that holds the best position. While the figure is flat the
// steps grow (turning at the end of the travel, or when the figure gets worse); once a move
// improves it, two points with a figure give the slope of the curve's arm, and the lens jumps
// most of the distance the slope predicts, until a move no longer improves the figure: the best
// then lies between the point before the best seen and the last one. `direction` is left as the
// direction of the last moves.
FindFocus::Bracket FindFocus::search(int& direction) {
    enter(FindFocusPhase::Search);
    moveTo(driver_.position(), direction);
    Seen best{driver_.position(), read(FindFocusPhase::Search)};
    double scale = 0;  // Contrast: a fixed scale for its reciprocal
    const auto y = [&](const FocusReading& r) {
        if (scale == 0 && r.value) {
            scale = *r.value;
        }
        return curveY(r, scale);
    };
    int32_t size = settings_.step;
    const int32_t largest = std::min(settings_.largestStep, settings_.step * kMostGrowth);
    std::optional<int32_t> turnedAt;  // where the figure first got worse, if it did
    bool turnedAtEnd = false;
    std::optional<Seen> previous;   // the point before the last improvement, with a figure
    std::optional<int32_t> before;  // where the move to the best seen started
    int32_t lastMove = size;
    const auto around = [&](int32_t a, int32_t b) {
        return Bracket{std::min(a, b), std::max(a, b), best};
    };
    for (int move = 0; move < kMostSearchMoves; ++move) {
        int32_t length = size;
        if (previous) {
            // On the arm: the figure grows in proportion to the distance from the best.
            const double slope = (y(previous->reading) - y(best.reading)) /
                                 std::fabs(double(best.position - previous->position));
            const double distance = slope > 0 ? y(best.reading) / slope : 0;
            length = std::min(int32_t(std::lround(kJumpShare * distance)), 4 * lastMove);
            if (length < settings_.step) {
                // Close: the best lies within a step or two of here.
                return around(best.position - direction * 2 * settings_.step,
                              best.position + direction * 2 * settings_.step);
            }
        }
        const int32_t from = driver_.position();
        const DriveEnd end = moveBy(direction * length);
        if (end == DriveEnd::StepTooSmall) {
            size = std::min(size * 2, std::max(largest, settings_.smallestStep));
            continue;
        }
        lastMove = std::max(std::abs(driver_.position() - from), 1);
        const Seen here{driver_.position(), read(FindFocusPhase::Search)};
        if (better(here.reading, best.reading)) {
            // Stars that just appeared give no slope yet: the next move keeps the step.
            previous = best.reading.value ? std::optional(best) : std::nullopt;
            before = from;
            best = here;
            if (end == DriveEnd::EndOfTravel) {
                return around(from, best.position);
            }
            continue;
        }
        if (before) {
            return around(*before, here.position);  // no longer improving: passed the best
        }
        if (worse(here.reading, best.reading)) {
            if (turnedAt && !turnedAtEnd) {
                return around(*turnedAt, here.position);  // worse on both sides of the start
            }
            turnedAt = here.position;
            direction = -direction;
            // Measured again from the new side: backlash leaves the optics elsewhere for the
            // same motor position.
            moveTo(best.position, direction);
            best.reading = read(FindFocusPhase::Search);
            continue;
        }
        if (end == DriveEnd::EndOfTravel) {
            if (turnedAt) {
                failure_ = "the figure did not change across the whole travel of the lens";
                throw Stop{};
            }
            turnedAt = here.position;
            turnedAtEnd = true;
            direction = -direction;
            continue;
        }
        size = std::min(size * 2, largest);
    }
    if (!best.reading.value) {
        failure_ = "nothing to measure: no stars and no contrast change were found";
        throw Stop{};
    }
    return around(before.value_or(best.position - direction * size),
                  best.position + direction * size);
}

// Equal steps in `direction` from half a sweep before `centre` until the figure has clearly passed
// its best, with at least two points beyond it.
std::vector<FocusPoint> FindFocus::sweepAcross(int32_t centre, int32_t step, int direction) {
    enter(FindFocusPhase::Sweep);
    const int half = settings_.points / 2;
    moveTo(centre - direction * half * step, direction);
    std::vector<FocusPoint> points;
    std::vector<FocusReading> readings;
    std::size_t bestIndex = 0;
    const std::size_t most = std::size_t(settings_.points) * 2 + 2;
    while (points.size() < most) {
        const FocusReading reading = read(FindFocusPhase::Sweep);
        if (reading.value) {
            points.push_back({double(driver_.position()), *reading.value, reading.spread});
            readings.push_back(reading);
            if (better(reading, readings[bestIndex]) ||
                (higherIsSharper(kind_) ? *reading.value > *readings[bestIndex].value
                                        : *reading.value < *readings[bestIndex].value)) {
                bestIndex = readings.size() - 1;
            }
            const double best = *readings[bestIndex].value;
            const double ratio =
                higherIsSharper(kind_) ? best / *reading.value : *reading.value / best;
            const std::size_t beyond = readings.size() - 1 - bestIndex;
            if (beyond >= 2 && ratio >= kPassedRatio && points.size() >= std::size_t(half + 2)) {
                break;
            }
        }
        if (moveBy(direction * step) != DriveEnd::Moved) {
            const FocusReading last = read(FindFocusPhase::Sweep);
            if (last.value) {
                points.push_back({double(driver_.position()), *last.value, last.spread});
            }
            break;  // the end of the travel: the curve must do with what it has
        }
    }
    return points;
}

std::vector<FocusPoint>::const_iterator FindFocus::bestOf(
    const std::vector<FocusPoint>& sweep) const {
    return std::min_element(sweep.begin(), sweep.end(), [&](auto& p, auto& q) {
        return higherIsSharper(kind_) ? p.value > q.value : p.value < q.value;
    });
}

FindFocusResult FindFocus::run() {
    measurements_ = 0;
    failure_.clear();
    int direction = 1;
    const int startDirection = direction;
    std::vector<FocusPoint> sweep;
    std::optional<FocusCurve> curve;
    try {
        Bracket bracket = search(direction);
        const auto stepOf = [&](const Bracket& b) {
            return std::clamp((b.high - b.low) / (settings_.points - 1), settings_.smallestStep,
                              settings_.largestStep);
        };
        int32_t step = stepOf(bracket);
        int32_t centre = (bracket.low + bracket.high) / 2;
        bool searchedOn = false;
        for (int attempt = 0; attempt < 2; ++attempt) {
            sweep = sweepAcross(centre, step, direction);
            const auto best = bestOf(sweep);
            if (!searchedOn && sweep.size() >= 2 && best == sweep.end() - 1) {
                // Still improving at the sweep's far end: the search stopped short (a figure far
                // out of focus can look like a best), so it goes on from here.
                searchedOn = true;
                bracket = search(direction);
                step = stepOf(bracket);
                centre = (bracket.low + bracket.high) / 2;
                --attempt;
                continue;
            }
            curve = fitFocusCurve(kind_, sweep);
            const std::string fault =
                curve ? curveFault(*curve, sweep) : std::string("no curve fits the points");
            if (curve && observer_) {
                observer_->fitted(*curve, fault);
            }
            if (fault.empty()) {
                break;
            }
            // One retry: a sweep that hardly changed the figure or scattered gets a longer step;
            // one that had its best at an end is centred on that best.
            if (best != sweep.end()) {
                centre = int32_t(std::lround(best->position));
            }
            if (fault != "too few points on one side of the best position") {
                step = std::clamp(step * 2, settings_.smallestStep, settings_.largestStep);
            }
            curve.reset();
        }
        return finish(sweep, curve, direction);
    } catch (const Stop&) {
    }
    FindFocusResult result;
    result.sweep = sweep;
    result.measurements = measurements_;
    if (aborted_) {
        // Back to the start, as the run found it; a second abort is not waited for.
        aborted_ = false;
        result.end = FindFocusResult::End::Aborted;
        try {
            enter(FindFocusPhase::Return);
            moveTo(0, startDirection);
            result.message = "Find Focus stopped; the lens is back where it started.";
        } catch (const Stop&) {
            result.message = "Find Focus stopped; the lens could not be driven back: " + failure_;
        }
    } else {
        result.end = FindFocusResult::End::Failed;
        while (!failure_.empty() && failure_.back() == '.') {
            failure_.pop_back();
        }
        result.message = "Find Focus failed: " + failure_ + ".";
    }
    result.position = driver_.position();
    return result;
}

FindFocusResult FindFocus::finish(const std::vector<FocusPoint>& sweep,
                                  const std::optional<FocusCurve>& curve, int direction) {
    FindFocusResult result;
    result.sweep = sweep;
    const auto bestPoint = bestOf(sweep);
    if (bestPoint == sweep.end()) {
        failure_ = "the sweep measured nothing";
        throw Stop{};
    }
    enter(FindFocusPhase::FinalApproach);
    const int32_t target = curve ? int32_t(std::lround(curve->bestPosition))
                                 : int32_t(std::lround(bestPoint->position));
    moveTo(target, direction);
    enter(FindFocusPhase::Confirm);
    FocusReading confirmation = read(FindFocusPhase::Confirm);
    const FocusReading bestReading{bestPoint->value, bestPoint->spread, settings_.framesPerPoint};
    const bool clearlyWorse =
        worse(confirmation, bestReading) &&
        (!confirmation.value ||
         (higherIsSharper(kind_) ? *confirmation.value < bestPoint->value * (1 - kConfirmSlack)
                                 : *confirmation.value > bestPoint->value * (1 + kConfirmSlack)));
    if (curve && clearlyWorse) {
        enter(FindFocusPhase::FinalApproach);
        moveTo(int32_t(std::lround(bestPoint->position)), direction);
        enter(FindFocusPhase::Confirm);
        confirmation = read(FindFocusPhase::Confirm);
        result.message = "the curve's best was worse than the best point measured";
    } else {
        result.curve = curve;
    }
    result.end = FindFocusResult::End::Focused;
    result.position = driver_.position();
    result.confirmation = confirmation;
    result.measurements = measurements_;
    return result;
}

std::string findFocusSummary(FigureKind kind, const FindFocusResult& result,
                             std::chrono::milliseconds took) {
    if (result.end != FindFocusResult::End::Focused) {
        return result.message;
    }
    const std::string name = figureName(kind).toStdString();
    char figure[64] = "no figure";
    if (result.confirmation && result.confirmation->value) {
        std::snprintf(figure, sizeof figure, kind == FigureKind::StarHfr ? "%.2f px" : "%.0f",
                      *result.confirmation->value);
    }
    char line[256];
    std::snprintf(line, sizeof line, "Focused at %+d steps: %s %s, %d points, %.1f s%s%s.",
                  int(result.position), name.c_str(), figure, result.measurements,
                  double(took.count()) / 1000.0, result.curve ? "" : " (",
                  result.curve ? "" : "best point measured)");
    return line;
}

}  // namespace sharpline
