// How the libgphoto2 library turns a focus drive into writes of `manualfocusdrive`.
#include "focus_drive.h"

#include <gtest/gtest.h>

namespace {

using qxgp::FocusMove;
using qxgp::FocusWidget;

// The limits mirror each other, so range(100) takes single moves from -100 to 100.
FocusWidget range(float top, float increment = 1) {
    FocusWidget widget;
    widget.bottom = -top;
    widget.top = top;
    widget.increment = increment;
    return widget;
}

FocusWidget radio(std::vector<std::string> choices) {
    FocusWidget widget;
    widget.radio = true;
    widget.choices = std::move(choices);
    return widget;
}

// The plans below show what the levels are worth: 1 step for level 1, 10 for level 2 and 100 for
// level 3, with Near counting as negative.
const std::vector<std::string> kAllLevels = {"Near 1", "Near 2", "Near 3", "None",
                                             "Far 1",  "Far 2",  "Far 3"};

// Shows each move as the text to compare: the choice for a radio widget, otherwise the value cut
// to a whole number.
std::vector<std::string> texts(const std::vector<FocusMove>& moves) {
    std::vector<std::string> out;
    for (const FocusMove& move : moves) {
        out.push_back(move.choice.empty() ? std::to_string(static_cast<int>(move.value))
                                          : move.choice);
    }
    return out;
}

// Adds up the steps the plan claims to make, which can be fewer than were asked for.
int32_t stepsOf(const std::vector<FocusMove>& moves) {
    int32_t sum = 0;
    for (const FocusMove& move : moves) {
        sum += move.steps;
    }
    return sum;
}

TEST(FocusDriveTest, RangeDrivesSplitIntoMovesTheWidgetTakes) {
    struct Case {
        FocusWidget widget;
        int32_t steps;
        std::vector<std::string> writes;
    };
    // A drive beyond the widget's limit is cut into full moves and a rest: 70000 is 32767 twice
    // plus 4466. With an increment of 10, a drive of 255 makes 250 and leaves out the last 5.
    const Case cases[] = {
        {range(32767), -300, {"-300"}},
        {range(32767), 70000, {"32767", "32767", "4466"}},
        {range(100), -250, {"-100", "-100", "-50"}},
        {range(100, 10), 255, {"100", "100", "50"}},  // whole increments only
    };
    for (const Case& c : cases) {
        const qxgp::FocusPlan plan = qxgp::planFocusMoves(c.widget, c.steps);
        EXPECT_EQ(plan.status, QX_OK) << c.steps;
        EXPECT_EQ(texts(plan.moves), c.writes) << c.steps;
    }
}

TEST(FocusDriveTest, RadioDrivesUseTheLargestLevelsFirstWithNoneBetween) {
    const qxgp::FocusPlan plan = qxgp::planFocusMoves(radio(kAllLevels), -211);
    ASSERT_EQ(plan.status, QX_OK);
    // 211 splits into 100, 100, 10 and 1. The None entries between them add no steps, so the sum
    // below is still -211.
    EXPECT_EQ(texts(plan.moves), (std::vector<std::string>{"Near 3", "None", "Near 3", "None",
                                                           "Near 2", "None", "Near 1"}));
    EXPECT_EQ(stepsOf(plan.moves), -211);
    // One level covers 10 exactly, and a single move gets no None before or after it.
    EXPECT_EQ(texts(qxgp::planFocusMoves(radio(kAllLevels), 10).moves),
              (std::vector<std::string>{"Far 2"}));
}

TEST(FocusDriveTest, RadioWithoutTheSmallLevelsMakesWhatItCan) {
    const FocusWidget widget = radio({"Near 3", "None", "Far 3"});
    EXPECT_EQ(qxgp::smallestFocusDrive(widget), 100);
    // 50 is less than the smallest level on offer, so nothing can be done and the drive is
    // refused. 250 is accepted below and makes 200, because the remaining 50 cannot be made.
    EXPECT_EQ(qxgp::planFocusMoves(widget, 50).status, QX_ERR_STEP_TOO_SMALL);
    const qxgp::FocusPlan plan = qxgp::planFocusMoves(widget, 250);
    EXPECT_EQ(texts(plan.moves), (std::vector<std::string>{"Far 3", "None", "Far 3"}));
    EXPECT_EQ(stepsOf(plan.moves), 200);
}

TEST(FocusDriveTest, DrivesOutsideTheLimitsAreRefusedWithoutMoves) {
    // The cases are no movement at all, less than one increment, one step above the largest drive,
    // too long a drive for the radio levels, and a widget whose only choice is None.
    for (const auto& [widget, steps, status] :
         {std::tuple{range(32767), 0, QX_ERR_STEP_TOO_SMALL},
          std::tuple{range(100, 10), 5, QX_ERR_STEP_TOO_SMALL},
          std::tuple{range(100), qxgp::largestFocusDrive(range(100)) + 1, QX_ERR_INVALID_PARAMETER},
          std::tuple{radio(kAllLevels), -1700, QX_ERR_INVALID_PARAMETER},
          std::tuple{radio({"None"}), 5, QX_ERR_NOT_SUPPORTED}}) {
        const qxgp::FocusPlan plan = qxgp::planFocusMoves(widget, steps);
        EXPECT_EQ(plan.status, status) << steps;
        // A refused plan carries no moves, so there is no partial drive to send by mistake.
        EXPECT_TRUE(plan.moves.empty()) << steps;
    }
}

TEST(FocusDriveTest, TheDriversMessagesTellTheRefusalsApart) {
    // The text refines only a general failure: QX_ERR_INTERNAL becomes the specific status, while
    // the busy, gone and OK statuses below come back unchanged.
    EXPECT_EQ(qxgp::focusStatusFor(QX_ERR_INTERNAL, "Nikon manual focus at limit."),
              QX_ERR_AT_LIMIT);
    EXPECT_EQ(qxgp::focusStatusFor(QX_ERR_INTERNAL, "Nikon manual focus stepping too small."),
              QX_ERR_STEP_TOO_SMALL);
    EXPECT_EQ(
        qxgp::focusStatusFor(QX_ERR_INTERNAL, "Nikon manual focus works only in LiveView mode."),
        QX_ERR_NOT_IN_LIVE_VIEW);
    EXPECT_EQ(qxgp::focusStatusFor(QX_ERR_BUSY, ""), QX_ERR_BUSY);
    // A lost camera stays lost whatever was said before.
    EXPECT_EQ(qxgp::focusStatusFor(QX_ERR_DEVICE_GONE, "Nikon manual focus at limit."),
              QX_ERR_DEVICE_GONE);
    // Success must not be turned into a failure by a message that mentions a limit.
    EXPECT_EQ(qxgp::focusStatusFor(QX_OK, "at limit"), QX_OK);
}

}  // namespace
