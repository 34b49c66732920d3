/*
 * Checks the detail filters and the threshold map of the stage, first as separate line functions
 * and then through the connected stage. The vertical and horizontal filters turn samples into
 * detail. The threshold function looks a value up by luminance level and lowers it where the local
 * mean of the detail is large and the level is low. The stage tests build on the zeroed state of
 * their fixture, connect line sources, prime, and read detail from port 0 and the threshold map
 * from port 1.
 */
#include "stages/bcapc_stage.h"

#include <gtest/gtest.h>

#include <vector>

#include "apc_test_support.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

TEST(BCApcVerticalTest, TapWeightsAndFlooringShift) {
    // The taps are -1, -2, 1, 4, 1, -2, -1 over 8, so an impulse of 16 gives twice the tap. They
    // sum to 0, which is why a flat field has no detail.
    const int32_t expected[7] = {-2, -4, 2, 8, 2, -4, -2};
    for (int at = 0; at < 7; ++at) {
        testing::SevenLineImpulse h(2, at, 16);
        std::vector<int32_t> out(2);
        bcapcVerticalLine(h.lines, out.data(), 2);
        EXPECT_EQ(out[0], expected[at]) << at - 3;
    }
    // The final step is a shift: -4 >> 3 is -1 where a division would give 0.
    testing::SevenLineImpulse negative(1, 3, -1);
    int32_t out = 0;
    bcapcVerticalLine(negative.lines, &out, 1);
    EXPECT_EQ(out, -1);
}

TEST(BCApcHorizontalTest, InteriorAndOneSidedEdges) {
    // Each sample has its own decimal place, so a wrong tap shows in the digits of the result.
    const std::vector<int32_t> p{1, 20, 300, 4000, 50000, 600000, 7000000};
    std::vector<int32_t> out(p.size(), 99);
    bcapcHorizontalLine(p.data(), out.data(), 7);
    EXPECT_EQ(out[0], 1 - 300);
    EXPECT_EQ(out[1], 20 - 4000);
    // Interior columns take (2 * p[x] - p[x - 2] - p[x + 2]) / 2. Here that is -49401 / 2 =
    // -24700, truncated toward zero, unlike the flooring shift of the vertical filter. Columns
    // without both neighbours use the plain difference to the one they have.
    EXPECT_EQ(out[2], (600 - 50000 - 1) / 2);
    EXPECT_EQ(out[4], (100000 - 7000000 - 300) / 2);
    EXPECT_EQ(out[5], 600000 - 4000);
    EXPECT_EQ(out[6], 7000000 - 50000);
}

TEST(BCApcHorizontalTest, NarrowLinesStayInside) {
    for (int w = 1; w <= 4; ++w) {
        // The vectors hold exactly w samples, and a constant line must give 0 at any width.
        // Starting the output at 99 shows a column that was never written.
        std::vector<int32_t> p(w, 5), out(w, 99);
        bcapcHorizontalLine(p.data(), out.data(), w);
        EXPECT_EQ(out, std::vector<int32_t>(w, 0)) << w;
    }
}

std::vector<int16_t> levelTable(int16_t value) {
    return std::vector<int16_t>(kApertureLevelEntries, value);
}

// Constant lines make the local mean equal to the detail itself. Column 2 of 6 is read because its
// mean takes columns 1 to 4, clear of the edge rules.
int32_t threshold(const std::vector<int16_t>& table, const ThresholdLimits& limits, int32_t luma,
                  int32_t detail) {
    const std::vector<int32_t> l(6, luma), d(6, detail);
    std::vector<int32_t> out(6);
    bcapcThresholdLine(l.data(), d.data(), table.data(), limits, out.data(), 6);
    return out[2];
}

TEST(BCApcThresholdTest, ReducedWhereDetailIsLargeAndLevelLow) {
    const auto table = levelTable(80);
    // The first limit is the highest level that may be reduced. The other two are eighths of the
    // table value: the second gives the detail limit and the third the reduced value, (4 * 80) >>
    // 3 = 40.
    const ThresholdLimits limits{100, 8, 4};  // detail limit (8 * 80) >> 3 = 80, reduced 40
    struct Case {
        int32_t luma, detail, expected;
    };
    const Case cases[] = {
        {64 * 50, 81, 40},    // above the detail limit, level 50 <= 100
        {64 * 50, 80, 80},    // not above
        {64 * 100, 200, 40},  // level at the limit
        {64 * 101, 200, 80},  // level above it
        {64 * 50, -500, 80},  // a negative mean never reduces
    };
    for (const Case& c : cases) {
        EXPECT_EQ(threshold(table, limits, c.luma, c.detail), c.expected)
            << "luma " << c.luma << " detail " << c.detail;
    }
}

TEST(BCApcThresholdTest, LevelIndexIsLimitedToTheTable) {
    std::vector<int16_t> table(kApertureLevelEntries);
    for (int i = 0; i < kApertureLevelEntries; ++i) {
        table[i] = static_cast<int16_t>(i);
    }
    // A level limit of -1 lies below any index, so nothing is reduced and the identity table
    // returns the index itself, luminance / 64 limited to 0..1023.
    const ThresholdLimits never{-1, 0, 0};
    EXPECT_EQ(threshold(table, never, -64, 0), 0);
    EXPECT_EQ(threshold(table, never, 65536, 0), 1023);
    EXPECT_EQ(threshold(table, never, INT32_MAX, 0), 1023);
    EXPECT_EQ(threshold(table, never, 64 * 7 + 63, 0), 7);
    // The limited index is also the one compared with K0: luminance 65536 has level 1023.
    const ThresholdLimits low{1023, 0, 4};
    // An unlimited level would be 1024, above the limit of 1023, and the result would stay 1023
    // instead of 4092 >> 3 = 511.
    EXPECT_EQ(threshold(table, low, 65536, 1), (4 * 1023) >> 3);
}

TEST(BCApcThresholdTest, LocalMeanAtEveryColumnRule) {
    // Only the chosen column's mean exceeds the limit 0 (K1 = 0): the detail is 4 at a single
    // column, so each mean rule shows which neighbours it takes.
    const auto table = levelTable(16);
    const ThresholdLimits limits{1023, 0, 0};  // reduced value 0
    const int w = 6;
    for (int spike = 0; spike < w; ++spike) {
        std::vector<int32_t> d(w, 0), l(w, 0), out(w);
        d[spike] = 4;
        bcapcThresholdLine(l.data(), d.data(), table.data(), limits, out.data(), w);
        for (int x = 0; x < w; ++x) {
            bool covered;
            if (x == 0) {
                covered = spike <= 2;
            } else if (x == w - 1) {
                covered = spike >= w - 3;
            } else if (x == w - 2) {
                covered = spike >= w - 4;
            } else {
                // An interior mean takes one column to the left and two to the right, so a spike
                // of 4 averages to 1, just above the limit. At column w - 2 the window moves one
                // to the left to stay inside the line, which makes columns 3 and 4 share columns 2
                // to 5.
                covered = spike >= x - 1 && spike <= x + 2;
            }
            EXPECT_EQ(out[x], covered ? 0 : 16) << "spike " << spike << " column " << x;
        }
    }
}

using BCApcStageTest = testing::DevelopStateTest;

TEST_F(BCApcStageTest, FlatFieldGivesTheLevelTableThreshold) {
    int16_t* words = apertureWords();
    words[75] = 10;  // t0: the first 64 entries are (10) * 2
    // This is t2, the start value of levels 64 to 255. Level 100 therefore gives 30 * 2 = 60, and
    // level 10 gives 10 * 2 = 20.
    words[75 + 2] = 30;
    words[85] = 1023;
    testing::LineSource green(kind::kHPaiNotchLpf, 1, 8, testing::flat(4000));
    testing::LineSource chroma(kind::kChromaSuppress, 3, 8, [](int32_t, int32_t, int32_t x) {
        return x < 4 ? 64 * 10 : 64 * 100;
    });
    BCApcStage stage("BC-APC Procs", 8, 32, testState());
    EXPECT_EQ(stage.connect(&green), RESULT_OK);
    EXPECT_EQ(stage.connect(&chroma), RESULT_OK);
    ASSERT_EQ(stage.prime(12), RESULT_OK);
    const int32_t* map = stage.outputLine(0, 1);
    const int32_t* detail = stage.outputLine(0, 0);
    // Flat green has zero detail, and a mean of 0 is not above the detail limit, so the map shows
    // the table values unreduced.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(detail[x], 0);
        EXPECT_EQ(map[x], x < 4 ? 20 : 60) << x;
    }
}

TEST_F(BCApcStageTest, OffOrMissing) {
    testing::LineSource green(kind::kHPaiNotchLpf, 1, 8, testing::flat(4000));
    {
        testState().sharpnessLevel = 3;  // the assembly switches the stage off for this
        BCApcStage stage("BC-APC Procs", 8, 32, testState());
        stage.setEnabled(false);
        EXPECT_EQ(stage.connect(&green), RESULT_OK);
        EXPECT_EQ(stage.prime(12), RESULT_OK);
        // A disabled stage primes without the chroma input, and its map reads 0.
        EXPECT_EQ(stage.outputLine(0, 1)[3], 0);
    }
    {
        // A new stage is enabled unless told otherwise, so the same single connection now makes
        // prime fail.
        BCApcStage stage("BC-APC Procs", 8, 32, testState());
        EXPECT_EQ(stage.connect(&green), RESULT_OK);
        EXPECT_EQ(stage.prime(12), RESULT_BAD_PARAMETER);
    }
}

}  // namespace
}  // namespace rawmill
