/*
 * Checks a horizontal low-pass filter with a configurable number of taps and a divisor. Most tests
 * build a stage, optionally replace its taps, and hand it to runLine, which feeds it one line and
 * returns the result code with the filtered samples. Columns too close to an end for the full set
 * of taps get their own sample times the tap sum, over the divisor. Settings have to be made
 * before runLine, because priming happens inside it.
 */
#include "stages/hor_lpf_stage.h"

#include <gtest/gtest.h>

#include "pipeline/stage_kinds.h"
#include "stage_test_support.h"
#include "support/line_source.h"

namespace rawmill {
namespace {

using testing::flat;
using testing::lineAt;
using testing::LineSource;
using testing::rows;

constexpr int32_t kPipelineTaps[] = {1, 2, 1};

// Runs one line through a stage with `tapCount` taps over `in`.
struct LineRun {
    int32_t result;
    std::vector<int32_t> out;
};

// The feed is local and ends with this call, so a stage is run through here once and not primed
// again afterwards. If priming fails, the returned line is empty and no output is read.
LineRun runLine(HorLpfStage& stage, const std::vector<int32_t>& in) {
    LineSource feed(kind::kVerLpf, 1, static_cast<int32_t>(in.size()), rows({in}));
    EXPECT_EQ(stage.connect(&feed), RESULT_OK);
    const int32_t result = stage.prime(0);
    return {result, result == 0 ? lineAt(stage, 0, 0) : std::vector<int32_t>{}};
}

// For c = -7 the input is -28 and the tap sum 4, which gives -112 in the edge columns as well as
// inside.
TEST(HorLpfTest, PipelineConfigurationGivesSixteenTimesTheVerticalLevelEverywhere) {
    // The vertical estimate is 4c; 1-2-1 without division makes it 16c, edges included.
    for (int32_t c : {0, 1, 4095, -7}) {
        HorLpfStage stage(stage_name::kHorLpf, 3, 10, 10, 1);
        ASSERT_EQ(stage.setTaps(kPipelineTaps, 1), 0);
        const LineRun r = runLine(stage, std::vector<int32_t>(10, 4 * c));
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.out, std::vector<int32_t>(10, 16 * c)) << c;
    }
}

// The edges use only their own sample: 4 * 1 = 4 and 4 * 3 = 12, with nothing taken from the
// columns beside them.
TEST(HorLpfTest, PipelineConfigurationSumsNeighboursAndQuadruplesTheEdges) {
    HorLpfStage stage(stage_name::kHorLpf, 3, 6, 10, 1);
    ASSERT_EQ(stage.setTaps(kPipelineTaps, 1), RESULT_OK);
    const LineRun r = runLine(stage, {1, 10, 100, 1000, -5, 3});
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.out, (std::vector<int32_t>{4, 1 + 20 + 100, 10 + 200 + 1000, 100 + 2000 - 5,
                                           1000 - 10 + 3, 12}));
}

TEST(HorLpfTest, DefaultTapsKeepAFlatLineAtEveryCount) {
    // Default tap sums equal their divisors, so the level holds at the edges and inside.
    for (int32_t n : {3, 5, 7, 9}) {
        HorLpfStage stage(stage_name::kHorLpf, n, 12, 10, 1);
        const LineRun r = runLine(stage, std::vector<int32_t>(12, 400));
        ASSERT_EQ(r.result, 0) << n;
        EXPECT_EQ(r.out, std::vector<int32_t>(12, 400)) << n;
    }
}

// Unequal taps reveal the direction. Column 2 sees the impulse two columns to its right, under the
// last tap, and gets 5 * 10 = 50; column 6 sees it under the first tap and gets 10.
TEST(HorLpfTest, TapsRunFromTheLeftmostNeighbour) {
    HorLpfStage stage(stage_name::kHorLpf, 5, 9, 10, 1);
    const int32_t taps[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(stage.setTaps(taps, 1), 0);
    std::vector<int32_t> impulse(9, 0);
    impulse[4] = 10;
    const LineRun r = runLine(stage, impulse);
    ASSERT_EQ(r.result, 0);
    // out[x] = 1*in[x-2] + ... + 5*in[x+2]; the edge gain is 15 times the (zero) input.
    EXPECT_EQ(r.out, (std::vector<int32_t>{0, 0, 50, 40, 30, 20, 10, 0, 0}));
}

// A shift would turn -1 / 4 into -1 instead of 0. The ends come back unchanged, since 4 * -1 / 4 =
// -1 and 4 * 7 / 4 = 7.
TEST(HorLpfTest, DivisionTruncatesTowardZero) {
    HorLpfStage stage(stage_name::kHorLpf, 3, 5, 10, 1);  // 1-2-1 over 4
    const LineRun r = runLine(stage, {-1, 0, 0, 0, 7});
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.out, (std::vector<int32_t>{-1, -1 / 4, 0, 7 / 4, 7}));
}

TEST(HorLpfTest, InvalidTapCountsAndDivisorsAreRefused) {
    for (int32_t n : {4, 0, 1, 11, -3}) {
        HorLpfStage stage(stage_name::kHorLpf, n, 8, 10, 1);
        EXPECT_EQ(runLine(stage, std::vector<int32_t>(8, 1)).result, 1) << n;
    }
    HorLpfStage zero(stage_name::kHorLpf, 3, 8, 10, 1);
    // setTaps accepts a divisor of 0; the refusal comes only when the stage is primed.
    ASSERT_EQ(zero.setTaps(kPipelineTaps, 0), 0);
    EXPECT_EQ(runLine(zero, std::vector<int32_t>(8, 1)).result, 96);

    HorLpfStage shortRow(stage_name::kHorLpf, 5, 8, 10, 1);
    // Three taps do not fit a stage built for five, so setTaps itself fails here. Had they been
    // taken, a flat 8 would come out as 32.
    EXPECT_EQ(shortRow.setTaps(kPipelineTaps, 1), 96);
    // The refused taps left the defaults in place.
    EXPECT_EQ(runLine(shortRow, std::vector<int32_t>(8, 8)).out, std::vector<int32_t>(8, 8));
}

// r.out was read from port 0, so this compares the second port with the first.
TEST(HorLpfTest, EveryPortCarriesTheLine) {
    HorLpfStage stage(stage_name::kHorLpf, 3, 4, 10, 2);
    ASSERT_EQ(stage.setTaps(kPipelineTaps, 1), RESULT_OK);
    const LineRun r = runLine(stage, {1, 2, 3, 4});
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(lineAt(stage, 0, 1), r.out);
    EXPECT_EQ(stage.kind(), 3);
}

// Nine taps reach four columns to each side, so at these widths each column is an edge column.
TEST(HorLpfTest, NarrowLinesStayInside) {
    for (int32_t w : {1, 2, 3}) {
        HorLpfStage stage(stage_name::kHorLpf, 9, w, 10, 1);
        const LineRun r = runLine(stage, std::vector<int32_t>(static_cast<size_t>(w), 3));
        ASSERT_EQ(r.result, 0);
        EXPECT_EQ(r.out, std::vector<int32_t>(static_cast<size_t>(w), 3)) << w;
    }
}

// Only the result codes are checked. The combinations include sums beyond 32 bits and a divisor of
// -1, with which INT32_MIN has no int32 quotient, so the filter must get through them without
// undefined arithmetic.
TEST(HorLpfTest, ExtremeTapsDivisorsAndSamplesStayDefined) {
    const int32_t extremes[] = {INT32_MIN, -1, 1, INT32_MAX, 7};
    for (int32_t divisor : extremes) {
        for (int32_t tap : extremes) {
            HorLpfStage stage(stage_name::kHorLpf, 5, 7, 10, 1);
            const int32_t taps[] = {tap, tap, 3, tap, tap};
            ASSERT_EQ(stage.setTaps(taps, divisor), 0);
            LineSource feed(kind::kVerLpf, 1, 7, testing::wildSamples(static_cast<uint32_t>(tap)));
            EXPECT_EQ(stage.connect(&feed), RESULT_OK);
            ASSERT_EQ(stage.prime(0), 0);
        }
    }
}

}  // namespace
}  // namespace rawmill
