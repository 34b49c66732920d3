#include "stages/afilter_hokan_lpf_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pipeline/stage_kinds.h"
#include "rawdev/simd_targets.h"
#include "stage_test_support.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

using testing::CleanState;
using testing::flat;
using testing::lineAt;
using testing::LineSource;
using testing::rows;

constexpr int32_t kPlainCodes[] = {24, 33, 42, 55, 98, 111, 116, 125, 128};

struct HokanTest : ::testing::Test {
    CleanState clean;

    // One line at absolute line `line` through kernel `code`.
    std::vector<int32_t> run(int32_t code, const std::vector<int32_t>& in, int32_t line,
                             int32_t* result = nullptr) {
        testState().filterParams[11] = static_cast<int16_t>(code);
        LineSource feed(kind::kWhiteBalance, 1, static_cast<int32_t>(in.size()), rows({in}));
        AFilterHokanLpfStage stage(stage_name::kAFilterHokanLpf, feed.width(), 10, testState());
        EXPECT_EQ(stage.connect(&feed), RESULT_OK);
        const int32_t r = stage.prime(line);
        if (result != nullptr) {
            *result = r;
        }
        return r == 0 ? lineAt(stage, 0, 0) : std::vector<int32_t>{};
    }
};

TEST_F(HokanTest, FlatInputGivesTwiceTheLevelForEveryCode) {
    std::vector<int32_t> codes(std::begin(kPlainCodes), std::end(kPlainCodes));
    codes.push_back(817);
    for (int32_t code : codes) {
        for (int32_t line : {0, 1}) {
            EXPECT_EQ(run(code, std::vector<int32_t>(8, 21), line), std::vector<int32_t>(8, 42))
                << code << " line " << line;
        }
    }
}

TEST_F(HokanTest, PlainKernelSumsNeighboursAndDoublesGreen) {
    const std::vector<int32_t> in = {1, 10, 100, 1000, 10000, 7};
    // Line 0: odd columns are green.
    EXPECT_EQ(run(24, in, 0), (std::vector<int32_t>{20, 20, 1010, 2000, 1007, 14}));
    // Line 1: even columns are green.
    EXPECT_EQ(run(128, in, 1), (std::vector<int32_t>{2, 101, 200, 10100, 20000, 20000}));
}

TEST_F(HokanTest, SmoothingKernelWeighsGreenSitesOneSixOne) {
    const std::vector<int32_t> in = {4, 8, 12, 16, 20, 24, 28, 32};
    const std::vector<int32_t> out = run(817, in, 1);  // even columns green
    // Column 0: (6*in[0] + 2*in[2]) >> 2; column 2: (in[0] + in[4] + 6*in[2]) >> 2.
    EXPECT_EQ(out[0], (6 * 4 + 2 * 12) >> 2);
    EXPECT_EQ(out[2], (4 + 20 + 6 * 12) >> 2);
    EXPECT_EQ(out[4], (12 + 28 + 6 * 20) >> 2);
    // Column 6: its right partner is outside, so the left one counts twice.
    EXPECT_EQ(out[6], (2 * 20 + 6 * 28) >> 2);
    // Other sites: (4 * (left + right)) >> 2; the last column doubles its left neighbour.
    EXPECT_EQ(out[1], 4 + 12);
    EXPECT_EQ(out[7], 2 * 28);
}

TEST_F(HokanTest, EdgeColumnsMirrorTheirMissingNeighbour) {
    const std::vector<int32_t> in = {3, 5, 7, 11, 13, 17};
    // Line 0: green at odd columns. Column 1 has no x-2 partner: it takes x+2 twice.
    const std::vector<int32_t> even = run(817, in, 0);
    EXPECT_EQ(even[0], 2 * 5);
    EXPECT_EQ(even[1], (6 * 5 + 2 * 11) >> 2);
    EXPECT_EQ(even[4], 11 + 17);
    EXPECT_EQ(even[5], (6 * 17 + 2 * 11) >> 2);
    // Line 1: green at even columns.
    const std::vector<int32_t> odd = run(817, in, 1);
    EXPECT_EQ(odd[0], (6 * 3 + 2 * 7) >> 2);
    EXPECT_EQ(odd[4], (6 * 13 + 2 * 7) >> 2);
    EXPECT_EQ(odd[5], 2 * 13);
}

TEST_F(HokanTest, NegativeSumsRoundTowardMinusInfinity) {
    // Green site column 2 on line 1: (in[0] + in[4] + 6*in[2]) >> 2 = -3 >> 2.
    const std::vector<int32_t> out = run(817, {-3, 0, 0, 0, 0, 0}, 1);
    EXPECT_EQ(out[2], -1);
    EXPECT_EQ(out[0], (6 * -3) >> 2);  // -18 >> 2 = -5, not -4
    EXPECT_EQ(out[0], -5);
}

TEST_F(HokanTest, RefusesUnknownCodesAndForeignInputs) {
    int32_t result = 0;
    for (int32_t code : {0, 23, 816, 818, 8}) {
        run(code, std::vector<int32_t>(4, 1), 0, &result);
        EXPECT_EQ(result, 96) << code;
    }
    testState().filterParams[11] = 24;
    LineSource notBalance(kind::kVerLpf, 1, 4, flat(1));
    AFilterHokanLpfStage stage(stage_name::kAFilterHokanLpf, 4, 10, testState());
    EXPECT_EQ(stage.connect(&notBalance), RESULT_OK);
    EXPECT_EQ(stage.prime(0), 96);
    AFilterHokanLpfStage alone(stage_name::kAFilterHokanLpf, 4, 10, testState());
    EXPECT_EQ(alone.prime(0), 96);
}

TEST_F(HokanTest, NarrowLinesStayInside) {
    for (size_t w : {1u, 2u, 3u}) {
        EXPECT_EQ(run(817, std::vector<int32_t>(w, 4), 0), std::vector<int32_t>(w, 8)) << w;
    }
}

// The vector form against the plain form on every target: both kernels, both line parities,
// samples anywhere in int32 (the weighted sums wrap) and widths from the mirrored-only lines up.
TEST(HorizontalGreenLineTest, FastFormMatchesThePlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        std::mt19937 random(59);
        std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
        std::uniform_int_distribution<int32_t> sample(-70000, 70000);
        for (const int32_t code : {24, 817}) {
            const HorizontalKernel* k = horizontalKernel(code);
            ASSERT_NE(k, nullptr) << code;
            for (const int32_t width : {1, 4, 5, 6, 21, 203}) {
                for (const bool wide : {false, true}) {
                    std::vector<int32_t> in(width);
                    for (int32_t& v : in) {
                        v = wide ? any(random) : sample(random);
                    }
                    for (const int32_t line : {6, 7}) {
                        std::vector<int32_t> fast(width, -1), plain(width, -2);
                        horizontalGreenLine(*k, in.data(), fast.data(), width, line);
                        horizontalGreenLineReference(*k, in.data(), plain.data(), width, line);
                        ASSERT_EQ(fast, plain)
                            << "code " << code << " width " << width << " line " << line;
                    }
                }
            }
        }
    });
}

}  // namespace
}  // namespace rawmill
