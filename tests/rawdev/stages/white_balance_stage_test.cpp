/*
 * Checks white balance from single-sample arithmetic up to the stage. A sample may first go
 * through an exposure table, is then multiplied by a gain in units of 1/1024, raised by 128 and
 * limited to 4095. Gains alternate by column, and the stage picks the pair by line parity from the
 * shared test state. The stage needs valid gains and a source of the right kind when prime runs,
 * and an exposure shift has to be set before that to affect the primed lines.
 */
#include "stages/white_balance_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"
#include "stage_test_support.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

using testing::DevelopStateGuard;
using testing::lineAt;
using testing::LineSource;

// Entry i holds i * 2^(shift / 10), with the fraction dropped: shift 1 turns 1000 into 1071.77,
// stored as 1071. Entries are not limited to 12 bits, as 4095 at shift 20 gives 16380; the ceiling
// comes later, with the gain.
TEST(WhiteBalanceKernelTest, ExposureTableScalesByPowersOfTwo) {
    struct Case {
        int32_t shift;
        int32_t index;
        int32_t expected;
    };
    std::vector<int32_t> table(kExposureTableSize);
    for (const Case& c :
         {Case{10, 1000, 2000}, Case{-10, 1001, 500}, Case{20, 1000, 4000}, Case{-20, 1001, 250},
          Case{1, 1000, 1071}, Case{10, 0, 0}, Case{20, 4095, 16380}}) {
        buildExposureTable(c.shift, table.data());
        EXPECT_EQ(table[static_cast<size_t>(c.index)], c.expected)
            << "shift " << c.shift << " entry " << c.index;
    }
}

// The result is min(4095, value * gain / 1024 + 128). For 3 * -1000 the quotient -2.93 becomes -2,
// giving 126. In the last case 65535 * 65536 wraps to -65536 in 32 bits, so the result is -64 +
// 128 = 64.
TEST(WhiteBalanceKernelTest, SampleArithmetic) {
    struct Case {
        int32_t value;
        int32_t gain;
        int32_t expected;
        const char* why;
    };
    for (const Case& c : {
             Case{5000, 1024, 4095, "ceiling at 12 bits"},
             Case{0, 1024, 128, "pedestal"},
             Case{3967, 1024, 4095, "exactly at the ceiling"},
             Case{3966, 1024, 4094, "just below the ceiling"},
             Case{1000, 2048, 2128, "gain 2"},
             Case{1000, 1536, 1628, "gain 1.5"},
             Case{3, -1000, 126, "division truncates toward zero, no lower limit"},
             Case{-5000, 1024, -4872, "no lower limit"},
             Case{65535, 65536, 64, "the 32-bit product wraps"},
         }) {
        EXPECT_EQ(whiteBalanceSample(c.value, c.gain), c.expected) << c.why;
    }
}

// Shift -10 halves the table entries. With the table, 1000 becomes 500 and then 500 + 128 = 628 in
// an even column or 1000 + 128 = 1128 in an odd one; 70000 is looked up as entry 4095, so it
// cannot index past the end.
TEST(WhiteBalanceKernelTest, LineAlternatesGainsAndIndexesTheTableWithinRange) {
    std::vector<int32_t> table(kExposureTableSize);
    buildExposureTable(-10, table.data());
    const std::vector<int32_t> source{1000, 1000, 5000, 70000, 0, 2};
    std::vector<int32_t> out(source.size() + 1, -77);  // one sentinel past the line
    whiteBalanceLine(source.data(), 6, 1024, 2048, nullptr, out.data());
    EXPECT_EQ(out, (std::vector<int32_t>{1128, 2128, 4095, 4095, 128, 132, -77}));
    // Samples above 4095 use the last table entry (2047).
    whiteBalanceLine(source.data(), 6, 1024, 2048, table.data(), out.data());
    EXPECT_EQ(out, (std::vector<int32_t>{628, 1128, 2175, 4095, 128, 130, -77}));
    // An odd width stays inside the line: the last column uses the even gain.
    whiteBalanceLine(source.data(), 5, 2048, 1024, nullptr, out.data());
    EXPECT_EQ(out[4], 128);
    EXPECT_EQ(out[5], 130);  // untouched from the previous call
}

// Holds the line kernel to whiteBalanceSample column by column. Gains of up to 70000 either way
// with 16-bit samples make some products overflow 32 bits, so the wrapping must match too, and the
// mix of widths covers lines that are not a multiple of 4 or 8.
TEST(WhiteBalanceKernelTest, LineMatchesTheSampleFormulaOnRandomInput) {
    std::mt19937 random(9);
    std::uniform_int_distribution<int32_t> sample(0, 65535);
    std::uniform_int_distribution<int32_t> gain(-70000, 70000);
    std::vector<int32_t> table(kExposureTableSize);
    buildExposureTable(7, table.data());
    for (const int32_t width : {1, 3, 4, 7, 8, 33, 3152}) {
        std::vector<int32_t> source(static_cast<size_t>(width));
        for (int32_t& v : source) {
            v = sample(random);
        }
        const int32_t gainEven = gain(random);
        const int32_t gainOdd = gain(random);
        std::vector<int32_t> out(static_cast<size_t>(width));
        whiteBalanceLine(source.data(), width, gainEven, gainOdd, nullptr, out.data());
        for (int32_t x = 0; x < width; ++x) {
            ASSERT_EQ(out[static_cast<size_t>(x)],
                      whiteBalanceSample(source[static_cast<size_t>(x)],
                                         (x & 1) != 0 ? gainOdd : gainEven))
                << "width " << width << " column " << x;
        }
        // With a table: the sample, limited to 0..4095, picks the entry first.
        whiteBalanceLine(source.data(), width, gainEven, gainOdd, table.data(), out.data());
        for (int32_t x = 0; x < width; ++x) {
            // The samples are drawn from 0 to 65535, so the upper limit is the one that needs
            // applying here.
            const int32_t index = std::min(source[static_cast<size_t>(x)], 4095);
            ASSERT_EQ(out[static_cast<size_t>(x)],
                      whiteBalanceSample(table[static_cast<size_t>(index)],
                                         (x & 1) != 0 ? gainOdd : gainEven))
                << "table, width " << width << " column " << x;
        }
    }
}

class WhiteBalanceStageTest : public ::testing::Test {
  protected:
    // Entries 0 and 1 serve the even and odd columns of even lines, entries 2 and 3 those of odd
    // lines. As factors they are 1, 2, 0.5 and 3, all different, so a swapped gain shows.
    void SetUp() override {
        DevelopState& state = testState();
        state.gainsValid = 1;
        state.whiteBalanceGains[0] = 1024;
        state.whiteBalanceGains[1] = 2048;
        state.whiteBalanceGains[2] = 512;
        state.whiteBalanceGains[3] = 3072;
    }

    static LineSource flatSource(int32_t value, int32_t kindCode = kind::kSourceStreamReader) {
        return LineSource(kindCode, 1, 4, testing::flat(value));
    }

    // Being a member, the guard saves the state before SetUp changes it and restores it after the
    // test body, including edits such as clearing gainsValid.
    DevelopStateGuard guard_;
};

TEST_F(WhiteBalanceStageTest, RowParityFollowsTheAbsoluteLineIncludingMinusOne) {
    LineSource source = flatSource(1000);
    WhiteBalanceStage stage("White Balance", 4, 8, testState());
    EXPECT_EQ(stage.kind(), kind::kWhiteBalance);
    ASSERT_EQ(stage.connect(&source), RESULT_OK);
    EXPECT_EQ(stage.require(2), RESULT_OK);  // window -1..1 around line 0
    ASSERT_EQ(stage.prime(0), RESULT_OK);
    const std::vector<int32_t> evenRow{1128, 2128, 1128, 2128};
    const std::vector<int32_t> oddRow{628, 3128, 628, 3128};
    EXPECT_EQ(lineAt(stage, -1), oddRow);  // line -1 is odd
    EXPECT_EQ(lineAt(stage, 0), evenRow);
    EXPECT_EQ(lineAt(stage, 1), oddRow);
    ASSERT_EQ(stage.step(1), RESULT_OK);
    EXPECT_EQ(lineAt(stage, 1), evenRow);  // line 2
}

// The sample is doubled to 2000 before gain and offset: 2000 + 128 = 2128, and 4000 + 128 is cut
// to 4095. Doubling afterwards would give 2256 in the even columns.
TEST_F(WhiteBalanceStageTest, ExposureShiftDoublesBeforeTheGains) {
    LineSource source = flatSource(1000);
    WhiteBalanceStage stage("White Balance", 4, 8, testState());
    ASSERT_EQ(stage.setExposureShift(10), RESULT_OK);
    EXPECT_EQ(stage.connect(&source), RESULT_OK);
    ASSERT_EQ(stage.prime(0), RESULT_OK);
    EXPECT_EQ(lineAt(stage, 0), (std::vector<int32_t>{2128, 4095, 2128, 4095}));
}

// Shifts from -20 to 20 are accepted. A shift of 0 succeeds without building a table, so
// exposureTable stays null on a new stage.
TEST_F(WhiteBalanceStageTest, ExposureShiftSetter) {
    WhiteBalanceStage stage("White Balance", 4, 8, testState());
    EXPECT_EQ(stage.setExposureShift(0), RESULT_OK);
    EXPECT_EQ(stage.exposureTable(), nullptr);
    EXPECT_EQ(stage.setExposureShift(21), RESULT_BAD_PARAMETER);
    EXPECT_EQ(stage.setExposureShift(-21), RESULT_BAD_PARAMETER);
    EXPECT_EQ(stage.exposureTable(), nullptr);
    ASSERT_EQ(stage.setExposureShift(-10), RESULT_OK);
    ASSERT_NE(stage.exposureTable(), nullptr);
    EXPECT_EQ(stage.exposureTable()[1001], 500);
    // 0 and out-of-range shifts keep the earlier table; another shift replaces it.
    EXPECT_EQ(stage.setExposureShift(0), RESULT_OK);
    EXPECT_EQ(stage.exposureTable()[1001], 500);
    EXPECT_EQ(stage.setExposureShift(25), RESULT_BAD_PARAMETER);
    EXPECT_EQ(stage.exposureTable()[1001], 500);
    ASSERT_EQ(stage.setExposureShift(20), RESULT_OK);
    EXPECT_EQ(stage.exposureTable()[1001], 4004);
}

// The old table is given up before the new one is allocated, so a failed allocation leaves none,
// unlike a refused shift, which keeps the earlier table. The block count confirms that the first
// table was freed.
TEST_F(WhiteBalanceStageTest, TableAllocationFailureLeavesNoExposureShift) {
    const size_t liveBefore = liveBlockCount();
    {
        WhiteBalanceStage stage("White Balance", 4, 8, testState());
        ASSERT_EQ(stage.setExposureShift(10), RESULT_OK);
        testing::AllocationFailureScope failing;
        EXPECT_EQ(stage.setExposureShift(-5), RESULT_NO_MEMORY);
        EXPECT_EQ(stage.exposureTable(), nullptr);
    }
    EXPECT_EQ(liveBlockCount(), liveBefore);
}

// Connecting a source of the wrong kind succeeds, but prime then reports RESULT_MISSING just as if
// nothing were connected. Invalid gains give RESULT_BAD_PARAMETER even with a proper source.
TEST_F(WhiteBalanceStageTest, RefusesWithoutGainsOrSource) {
    {
        WhiteBalanceStage stage("White Balance", 4, 8, testState());
        EXPECT_EQ(stage.prime(0), RESULT_MISSING);
    }
    {
        LineSource notASource = flatSource(1000, kind::kVHDiff);
        WhiteBalanceStage stage("White Balance", 4, 8, testState());
        EXPECT_EQ(stage.connect(&notASource), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_MISSING);
    }
    {
        testState().gainsValid = 0;
        LineSource source = flatSource(1000);
        WhiteBalanceStage stage("White Balance", 4, 8, testState());
        EXPECT_EQ(stage.connect(&source), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_BAD_PARAMETER);
    }
}

}  // namespace
}  // namespace rawmill
