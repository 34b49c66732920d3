/*
 * Turns a signed step count into the setting writes that make it, and a failed drive's message
 * into an SDK status. The widget's kind picks the path: a range is cut into numeric moves, a radio
 * into level choices. The planner tests each request against the same smallest and largest drives
 * that callers can query, so limits and plans agree.
 */
#include "focus_drive.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qxgp {
namespace {

// A drive is at most this many of the largest move, so one request cannot tie the camera up.
constexpr int32_t kMaxLargestMoves = 16;

std::optional<size_t> choiceIndex(const FocusWidget& widget, const std::string& text) {
    const auto found = std::find(widget.choices.begin(), widget.choices.end(), text);
    if (found == widget.choices.end()) {
        return std::nullopt;
    }
    return static_cast<size_t>(found - widget.choices.begin());
}

// The radio levels the camera offers in the drive's direction, largest first.
std::vector<int> radioLevels(const FocusWidget& widget, bool near) {
    std::vector<int> levels;
    for (int level = 3; level >= 1; --level) {
        if (choiceIndex(widget, (near ? "Near " : "Far ") + std::to_string(level))) {
            levels.push_back(level);
        }
    }
    return levels;
}

// Rounds to whole steps; the floor of 1 keeps the result usable as a divisor, so an increment of
// 0.4 gives 1.
int32_t rangeStep(const FocusWidget& widget) {
    return std::max<int32_t>(1, static_cast<int32_t>(std::lround(widget.increment)));
}

// The shorter side of the range bounds both directions, cut to whole increments: bottom -7, top 10
// and increment 2 give 7, then 6. An increment wider than that side gives 0, which means no move.
int32_t rangeTop(const FocusWidget& widget) {
    const int32_t top = static_cast<int32_t>(std::min(widget.top, -widget.bottom));
    return top - top % rangeStep(widget);
}

}  // namespace

int32_t smallestFocusDrive(const FocusWidget& widget) {
    if (!widget.radio) {
        return rangeStep(widget);
    }
    const std::vector<int> levels = radioLevels(widget, true);
    return levels.empty() ? 0 : kRadioLevelSteps[levels.back() - 1];
}

int32_t largestFocusDrive(const FocusWidget& widget) {
    if (!widget.radio) {
        return std::max(0, rangeTop(widget)) * kMaxLargestMoves;
    }
    const std::vector<int> levels = radioLevels(widget, true);
    return levels.empty() ? 0 : kRadioLevelSteps[levels.front() - 1] * kMaxLargestMoves;
}

FocusPlan planFocusMoves(const FocusWidget& widget, int32_t steps) {
    FocusPlan plan;
    // Widened first, as the magnitude of the lowest int32_t does not fit in 32 bits.
    const int64_t size = std::llabs(static_cast<int64_t>(steps));
    const int32_t sign = steps < 0 ? -1 : 1;
    if (largestFocusDrive(widget) == 0) {
        plan.status = QX_ERR_NOT_SUPPORTED;  // a setting with no move in it
        return plan;
    }
    if (size < std::max(1, smallestFocusDrive(widget))) {
        plan.status = QX_ERR_STEP_TOO_SMALL;
        return plan;
    }
    if (size > largestFocusDrive(widget)) {
        plan.status = QX_ERR_INVALID_PARAMETER;
        return plan;
    }
    if (!widget.radio) {
        const int32_t top = rangeTop(widget);
        // The top is above zero here, or the largest drive would have been 0, so the loop ends.
        // With increment 2 and top 6, 15 becomes 14, made as 6, 6 and 2.
        int64_t left = size - size % rangeStep(widget);
        while (left > 0) {
            const int32_t move = static_cast<int32_t>(std::min<int64_t>(left, top));
            plan.moves.push_back({static_cast<float>(sign * move), {}, sign * move});
            left -= move;
        }
        return plan;
    }
    const bool near = steps < 0;
    const bool hasNone = choiceIndex(widget, "None").has_value();
    int64_t left = size;
    // With all three levels, 120 becomes one move of 100 and two of 10.
    for (int level : radioLevels(widget, near)) {
        const int32_t levelSteps = kRadioLevelSteps[level - 1];
        while (left >= levelSteps) {
            if (!plan.moves.empty() && hasNone) {
                plan.moves.push_back({0, "None", 0});
            }
            plan.moves.push_back(
                {0, (near ? "Near " : "Far ") + std::to_string(level), sign * levelSteps});
            left -= levelSteps;
        }
    }
    // The limits came from the Near levels, so a Far drive can pass them and still find no level
    // small enough.
    if (plan.moves.empty()) {
        plan.status = QX_ERR_STEP_TOO_SMALL;
    }
    return plan;
}

QXStatus focusStatusFor(QXStatus status, const std::string& cameraMessage) {
    // These results stand whatever the message says.
    if (status == QX_OK || status == QX_ERR_DEVICE_GONE || status == QX_ERR_TIMEOUT) {
        return status;
    }
    const auto says = [&](const char* words) {
        return cameraMessage.find(words) != std::string::npos;
    };
    if (says("at limit")) {
        return QX_ERR_AT_LIMIT;
    }
    if (says("too small")) {
        return QX_ERR_STEP_TOO_SMALL;
    }
    if (says("LiveView") || says("live view")) {
        return QX_ERR_NOT_IN_LIVE_VIEW;
    }
    return status;
}

}  // namespace qxgp
