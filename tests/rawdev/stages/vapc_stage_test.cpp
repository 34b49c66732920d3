/*
 * Checks the vertical aperture stage from its line kernels up to the whole stage. The kernel tests
 * feed impulses to vapcVerticalLine and short lines to vapcSmoothLine. The stage tests set
 * parameter words first, then connect a green plane and a level map and prime, since the words
 * decide both the output value and whether prime succeeds.
 */
#include "stages/vapc_stage.h"

#include <gtest/gtest.h>

#include <vector>

#include "apc_test_support.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

// Sends a 16 through one of the seven lines at a time, so each output shows that line's weight in
// sixteenths: -8 is a weight of -1/2 and 2 is 1/8. Both rows add up to 0, so a flat plane gives no
// response, which the flat-input stage tests build on.
TEST(VApcVerticalTest, TapWeightsOfBothForms) {
    struct Case {
        int32_t form;
        int32_t expected[7];  // response to 16 at offsets -3..+3
    };
    const Case cases[] = {
        {0, {0, -8, 0, 16, 0, -8, 0}},
        {5, {2, -8, -2, 16, -2, -8, 2}},
    };
    for (const Case& c : cases) {
        for (int at = 0; at < 7; ++at) {
            testing::SevenLineImpulse h(3, at, 16);
            std::vector<int32_t> out(3, 99);
            vapcVerticalLine(h.lines, c.form, out.data(), 3);
            EXPECT_EQ(out[1], c.expected[at]) << "form " << c.form << " offset " << at - 3;
        }
    }
}

// The output starts at 12345 and the input holds an impulse, so a kernel that returned early for
// an unknown form would leave visible leftovers.
TEST(VApcVerticalTest, OtherFormsGiveAZeroLineNotAStaleOne) {
    for (int32_t form : {1, 4, 6, -1}) {
        testing::SevenLineImpulse h(4, 3, 1000);
        std::vector<int32_t> out(4, 12345);
        vapcVerticalLine(h.lines, form, out.data(), 4);
        EXPECT_EQ(out, std::vector<int32_t>(4, 0)) << form;
    }
}

// Smoothing in place would feed new values into the next column: column 3 would become (4 + 16 +
// 0) / 2 = 10 where the old neighbours give (0 + 16 + 0) / 2 = 8.
TEST(VApcSmoothTest, UsesTheValuesFromBeforeTheStep) {
    const std::vector<int32_t> v{10, 0, 0, 8, 0, 0, 10};
    std::vector<int32_t> out(v.size());
    vapcSmoothLine(v.data(), out.data(), 7);
    // Columns 2..4: (v[x-1] + 2 v[x] + v[x+1]) / 2; the others unchanged.
    EXPECT_EQ(out, (std::vector<int32_t>{10, 0, 4, 8, 4, 0, 10}));
}

// The smoothed range is columns 2 to w - 3, which is empty up to a width of 4, so the line must be
// copied whole.
TEST(VApcSmoothTest, LinesOfFourOrFewerAreUnchanged) {
    for (int w = 1; w <= 4; ++w) {
        std::vector<int32_t> v(w), out(w);
        for (int x = 0; x < w; ++x) {
            v[x] = 7 * x - 5;
        }
        vapcSmoothLine(v.data(), out.data(), w);
        EXPECT_EQ(out, v) << w;
    }
}

class VApcStageTest : public testing::DevelopStateTest {
  protected:
    // A flat green plane and a zero threshold map.
    int32_t run(int32_t* result, int32_t column = 4) {
        // The sources are locals, so the wanted sample is returned by value. A missing output line
        // gives -1, which none of the expected levels equals.
        testing::LineSource green(kind::kHPaiNotchLpf, 1, 9, testing::flat(3000));
        testing::LineSource levels(kind::kBCApc, 2, 9, testing::flat(0));
        VApcStage stage("V-APC Procs", 9, 16, testState());
        EXPECT_EQ(stage.connect(&green), RESULT_OK);
        EXPECT_EQ(stage.connect(&levels), RESULT_OK);
        *result = stage.prime(8);
        return stage.outputLine(0, 0) != nullptr ? stage.outputLine(0, 0)[column] : -1;
    }
};

TEST_F(VApcStageTest, FlatInputGivesTheTableZero) {
    int16_t* words = apertureWords();
    words[3] = 5;
    words[4] = 6;
    int32_t result = -1;
    // b2 > 0: T[0] = 0.
    words[26 + 2] = 1;
    EXPECT_EQ(run(&result), 0);
    EXPECT_EQ(result, RESULT_OK);
}

// The flat plane filters to 0, so the output is table entry T[0]. With b2 left at zero that entry
// comes from b4: 32 * 3 / 4 = 24.
TEST_F(VApcStageTest, FlatInputWithEmptyFirstSegmentGivesItsLevel) {
    int16_t* words = apertureWords();
    words[3] = 5;
    words[4] = 6;
    words[26 + 4] = 3;  // b4: T[0] = 32 * 3 / 4
    words[26 + 5] = 1;
    int32_t result = -1;
    EXPECT_EQ(run(&result), 24);
    EXPECT_EQ(result, RESULT_OK);
}

// The returned sample is ignored because the status of prime is what counts here.
TEST_F(VApcStageTest, SmoothingCodeOtherThanSixFails) {
    int16_t* words = apertureWords();
    words[3] = 5;
    words[4] = 5;
    int32_t result = -1;
    run(&result);
    EXPECT_EQ(result, RESULT_BAD_TUNING);
}

// A disabled stage primes successfully without its level map and without looking at the bad
// smoothing code. When enabled, the missing map is reported as RESULT_BAD_PARAMETER, ahead of the
// RESULT_BAD_TUNING that the code alone would give.
TEST_F(VApcStageTest, OffOrMissing) {
    int16_t* words = apertureWords();
    words[4] = 5;  // would fail if the stage ran
    {
        testing::LineSource green(kind::kHPaiNotchLpf, 1, 9, testing::flat(3000));
        VApcStage stage("V-APC Procs", 9, 16, testState());
        stage.setEnabled(false);
        EXPECT_EQ(stage.connect(&green), RESULT_OK);
        EXPECT_EQ(stage.prime(8), RESULT_OK);
    }
    {
        testing::LineSource green(kind::kHPaiNotchLpf, 1, 9, testing::flat(3000));
        VApcStage stage("V-APC Procs", 9, 16, testState());
        EXPECT_EQ(stage.connect(&green), RESULT_OK);
        EXPECT_EQ(stage.prime(8), RESULT_BAD_PARAMETER);
    }
}

}  // namespace
}  // namespace rawmill
