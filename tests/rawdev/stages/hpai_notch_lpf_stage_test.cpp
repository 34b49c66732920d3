/*
 * Checks a horizontal filter that doubles the green samples of a line and replaces the others by
 * the sum of their two neighbours. Which columns are green depends on the parity of the absolute
 * line, so runNotch takes the line number to prime as well as the samples.
 */
#include "stages/hpai_notch_lpf_stage.h"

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

std::vector<int32_t> runNotch(const std::vector<int32_t>& in, int32_t line) {
    LineSource feed(kind::kWhiteBalance, 1, static_cast<int32_t>(in.size()), rows({in}));
    HPaiNotchLpfStage stage(stage_name::kHPaiNotchLpf, feed.width(), 10);
    EXPECT_EQ(stage.connect(&feed), RESULT_OK);
    EXPECT_EQ(stage.prime(line), 0);
    return lineAt(stage, 0, 0);
}

TEST(HPaiNotchTest, FlatInputGivesTwiceTheLevel) {
    for (int32_t line : {4, 5}) {
        EXPECT_EQ(runNotch(std::vector<int32_t>(6, -9), line), std::vector<int32_t>(6, -18));
    }
}

TEST(HPaiNotchTest, GreenSitesDoubleAndOthersSumTheirNeighbours) {
    const std::vector<int32_t> in = {1, 10, 100, 1000, 10000, 3};
    // Line 4: green at odd columns; column 0 takes 2*in[1].
    EXPECT_EQ(runNotch(in, 4), (std::vector<int32_t>{20, 20, 1010, 2000, 1003, 6}));
    // Line 5: green at even columns; the last column takes 2*in[W-2].
    EXPECT_EQ(runNotch(in, 5), (std::vector<int32_t>{2, 101, 200, 10100, 20000, 20000}));
}

// A source of another kind is accepted by connect and refused by prime, with the same code as no
// source at all.
TEST(HPaiNotchTest, NeedsTheWhiteBalanceInSlotZero) {
    LineSource other(kind::kVerLpf, 1, 4, flat(1));
    HPaiNotchLpfStage stage(stage_name::kHPaiNotchLpf, 4, 10);
    EXPECT_EQ(stage.connect(&other), RESULT_OK);
    EXPECT_EQ(stage.prime(0), 96);
    HPaiNotchLpfStage alone(stage_name::kHPaiNotchLpf, 4, 10);
    EXPECT_EQ(alone.prime(0), 96);
    EXPECT_EQ(alone.kind(), 37);
}

// A single column has no neighbour to sum, so its own sample is doubled even though column 0 of an
// even line is not green.
TEST(HPaiNotchTest, NarrowLinesStayInside) {
    EXPECT_EQ(runNotch({5}, 0), (std::vector<int32_t>{10}));
    EXPECT_EQ(runNotch({5, 6}, 0), (std::vector<int32_t>{12, 12}));
}

}  // namespace
}  // namespace rawmill
