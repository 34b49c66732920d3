/*
 * Checks the lens model that turns motor steps into optical movement, with gear play, end stops
 * and step limits. Each table case builds one lens and drives it through a list of moves, so a
 * move starts where the previous one ended. Further tests cover the blur that follows from the
 * optical position, and the correction of settings that are out of range.
 */
#include "lens/lens_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qxlens::DriveOutcome;
using qxlens::LensModel;
using qxlens::LensSettings;

// The cases share best focus 400, travel 0 to 1000 and step limits 3 to 500; only the start
// position and the play vary.
LensSettings lens(int32_t position, int32_t backlash) {
    LensSettings settings;
    settings.position = position;
    settings.bestPosition = 400;
    settings.travel = 1000;
    settings.blurPerStep = 0.1;
    settings.backlash = backlash;
    settings.minStep = 3;
    settings.maxStep = 500;
    return settings;
}

// One drive and the state expected after it. `moved` counts motor steps, so it can be larger than
// the change in `optical` while play is taken up.
struct Move {
    int32_t steps;
    DriveOutcome outcome;
    int32_t moved;
    int32_t optical;
    int32_t motor;
};

struct Case {
    const char* name;
    LensSettings settings;
    std::vector<Move> moves;
};

class LensModelTest : public ::testing::TestWithParam<Case> {};

TEST_P(LensModelTest, MovesAsTheGearsAndStopsAllow) {
    LensModel model(GetParam().settings);
    for (const Move& move : GetParam().moves) {
        const qxlens::DriveResult result = model.drive(move.steps);
        EXPECT_EQ(result.outcome, move.outcome) << "drive " << move.steps;
        EXPECT_EQ(result.moved, move.moved) << "drive " << move.steps;
        EXPECT_EQ(model.opticalPosition(), move.optical) << "drive " << move.steps;
        EXPECT_EQ(model.motorPosition(), move.motor) << "drive " << move.steps;
    }
}

// In the play case the optics lag the motor by 0 to 20 steps. After -50 both stand at 450; +50
// takes the motor to 500 but spends 20 on play, leaving the optics at 480. After +10 (510 and
// 490), -15 stays inside the play, and of the next -10 the first 5 close it, so both end at 485.
// With play 10 and a start at 995, the far stop is felt at motor 1010: 10 steps of play plus 5 of
// travel.
INSTANTIATE_TEST_SUITE_P(
    Cases, LensModelTest,
    ::testing::Values(
        Case{"NoPlay",
             lens(500, 0),
             {{100, DriveOutcome::Moved, 100, 600, 600},
              {-250, DriveOutcome::Moved, -250, 350, 350}}},
        // The gears start bearing on the near side: the first far move takes up the play.
        Case{"PlayOnEachChangeOfDirection",
             lens(500, 20),
             {{-50, DriveOutcome::Moved, -50, 450, 450},
              {50, DriveOutcome::Moved, 50, 480, 500},
              {10, DriveOutcome::Moved, 10, 490, 510},
              {-15, DriveOutcome::Moved, -15, 490, 495},
              {-10, DriveOutcome::Moved, -10, 485, 485}}},
        Case{"StopsAtTheFarEnd",
             lens(980, 0),
             {{50, DriveOutcome::AtLimit, 20, 1000, 1000},
              {5, DriveOutcome::AtLimit, 0, 1000, 1000},
              {-5, DriveOutcome::Moved, -5, 995, 995}}},
        // At the far end the play is still taken up before the stop is felt.
        Case{"TakesUpThePlayBeforeTheFarStop",
             lens(995, 10),
             {{30, DriveOutcome::AtLimit, 15, 1000, 1010}}},
        Case{"StopsAtTheNearEnd", lens(10, 0), {{-50, DriveOutcome::AtLimit, -10, 0, 0}}},
        Case{"RefusesMovesOutsideItsStepLimits",
             lens(500, 0),
             {{2, DriveOutcome::TooSmall, 0, 500, 500},
              {-2, DriveOutcome::TooSmall, 0, 500, 500},
              {0, DriveOutcome::TooSmall, 0, 500, 500},
              {501, DriveOutcome::TooLarge, 0, 500, 500},
              {3, DriveOutcome::Moved, 3, 503, 503}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LensModelBlurTest, GrowsWithTheDistanceFromBestFocusEitherWay) {
    LensModel model(lens(400, 0));
    EXPECT_EQ(model.blurRadius(), 0.0);
    model.drive(100);
    // Blur is distance times blurPerStep: at 500 it is 100 × 0.1 = 10, and at 300, on the other
    // side of 400, the same.
    EXPECT_DOUBLE_EQ(model.blurRadius(), 10.0);
    model.drive(-200);
    EXPECT_DOUBLE_EQ(model.blurRadius(), 10.0);
}

// The position 2000 is cut to the travel of 1000 and negative play becomes 0. A minimum step of 0
// is raised to 1, and the maximum of -1 is raised to 1 too, so it does not lie below the minimum.
TEST(LensModelBlurTest, SettingsOutOfRangeAreBroughtIntoIt) {
    LensSettings settings = lens(2000, -5);
    settings.minStep = 0;
    settings.maxStep = -1;
    LensModel model(settings);
    EXPECT_EQ(model.opticalPosition(), 1000);
    EXPECT_EQ(model.settings().backlash, 0);
    EXPECT_EQ(model.settings().minStep, 1);
    EXPECT_EQ(model.settings().maxStep, 1);
}

}  // namespace
