/*
 * Checks the seven-line vertical filter whose kernel is chosen by filter word 12. A stage test
 * sets that word, connects a synthetic line source, primes at a line and reads the result through
 * lineAt; prime is where a bad code or missing input is reported. Which weights a column gets
 * depends on the parity of line and column together, so the tests look at both even and odd lines.
 * The last test skips the stage and compares the two line kernels directly.
 */
#include "stages/ver_lpf_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "rawdev/simd_targets.h"

#include <map>

#include "pipeline/stage_kinds.h"
#include "stage_test_support.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

using testing::CleanState;
using testing::flat;
using testing::lineAt;
using testing::LineSource;

constexpr int32_t kWidth = 8;
// The codes the stage tests treat as valid; UnknownKernelCodeIsRejected tries values outside this
// list.
constexpr int32_t kAllCodes[] = {8, 9, 10, 15, 24, 26, 28, 58};

// The state is zeroed before a test body runs, so tests set word 12 themselves, and it is zeroed
// again afterwards so no code leaks into the next test.
struct VerLpfTest : ::testing::Test {
    CleanState clean;
};

TEST_F(VerLpfTest, FlatInputGivesFourTimesTheLevelForEveryCodeAndSite) {
    for (int32_t code : kAllCodes) {
        for (int32_t c : {0, 1, 37, 4095, -50}) {
            testState().filterParams[12] = static_cast<int16_t>(code);
            LineSource feed(kind::kWhiteBalance, 1, kWidth, flat(c));
            VerLpfStage stage("v", kWidth, 100, testState());
            ASSERT_EQ(stage.connect(&feed), 0);
            ASSERT_EQ(stage.prime(10), 0) << code;
            EXPECT_EQ(lineAt(stage, 0, 0), std::vector<int32_t>(kWidth, 4 * c))
                << "code " << code << " c " << c;
            ASSERT_EQ(stage.step(11), 0);
            EXPECT_EQ(lineAt(stage, 0, 0), std::vector<int32_t>(kWidth, 4 * c))
                << "code " << code << " c " << c << " odd line";
        }
    }
}

// Each input line holds one value, chosen by its distance from output line 20.
testing::Sample byDistance(std::map<int32_t, int32_t> values) {
    // The map is captured by value because the returned function outlives the argument. Lines
    // without an entry read as 0.
    return [values](int32_t line, int32_t, int32_t) {
        const auto it = values.find(line - 20);
        return it != values.end() ? it->second : 0;
    };
}

// The line pairs add up to 80, 800 and 8000, and the two halves of a pair differ, so using the
// wrong line or one line twice changes the result. For code 58 the green value is (48 + 1600) / 4
// = 412 and the other is 640 / 4 = 160.
TEST_F(VerLpfTest, KernelsWeighTheRightLinesAtEachSite) {
    const std::map<int32_t, int32_t> lines = {{-3, 1000}, {-2, 200}, {-1, 30}, {0, 4},
                                              {1, 50},    {2, 600},  {3, 7000}};
    struct Case {
        int32_t code;
        int32_t green;  // (d3*I0 + d1*(I-2 + I+2)) / 4
        int32_t other;  // (d2*(I-1 + I+1) + d0*(I-3 + I+3)) / 4
    };
    const Case cases[] = {
        {58, (12 * 4 + 2 * 800) / 4, (8 * 80 + 0) / 4},
        {8, (20 * 4 - 2 * 800) / 4, (7 * 80 + 1 * 8000) / 4},
        {15, (26 * 4 - 5 * 800) / 4, (6 * 80 + 2 * 8000) / 4},
    };
    for (const Case& k : cases) {
        testState().filterParams[12] = static_cast<int16_t>(k.code);
        LineSource feed(kind::kWhiteBalance, 1, kWidth, byDistance(lines));
        VerLpfStage stage("v", kWidth, 100, testState());
        EXPECT_EQ(stage.connect(&feed), RESULT_OK);
        ASSERT_EQ(stage.prime(20), 0);
        // Line 20 is even: odd columns are green sites.
        const std::vector<int32_t> out = lineAt(stage, 0, 0);
        for (int32_t x = 0; x < kWidth; ++x) {
            EXPECT_EQ(out[x], x % 2 == 1 ? k.green : k.other) << "code " << k.code << " x " << x;
        }
    }
}

TEST_F(VerLpfTest, GreenSitesFollowTheLineParity) {
    testState().filterParams[12] = 58;  // d = (0, 2, 8, 12)
    // Even lines hold 1, odd lines 0.
    LineSource feed(kind::kWhiteBalance, 1, kWidth,
                    [](int32_t line, int32_t, int32_t) { return line % 2 == 0 ? 1 : 0; });
    VerLpfStage stage("v", kWidth, 100, testState());
    EXPECT_EQ(stage.connect(&feed), RESULT_OK);
    ASSERT_EQ(stage.prime(20), 0);
    // Line 20: I0 = I(+-2) = 1, I(+-1) = 0; green sites at odd columns.
    const int32_t evenGreen = (12 * 1 + 2 * 2) / 4;
    EXPECT_EQ(lineAt(stage, 0, 0)[0], 0);
    EXPECT_EQ(lineAt(stage, 0, 0)[1], evenGreen);
    ASSERT_EQ(stage.step(21), 0);
    // Line 21: I0 = I(+-2) = 0, I(+-1) = 1; green sites at even columns.
    const int32_t oddOther = 8 * 2 / 4;
    EXPECT_EQ(lineAt(stage, 0, 0)[0], 0);
    EXPECT_EQ(lineAt(stage, 0, 0)[1], oddOther);
}

// The sums are -2, -6 and -4. Division gives 0, -1 and -1, whereas an arithmetic right shift by 2
// would round down to -1, -2 and -1, so the first two cases tell them apart.
TEST_F(VerLpfTest, NegativeSumsTruncateTowardZero) {
    testState().filterParams[12] = 8;  // green: (20*I0 - 2*(I-2 + I+2)) / 4
    struct Case {
        int32_t above;
        int32_t below;
        int32_t expected;
    };
    for (const Case& k : {Case{1, 0, 0}, Case{2, 1, -1}, Case{1, 1, -1}}) {
        LineSource feed(kind::kWhiteBalance, 1, kWidth, byDistance({{-2, k.above}, {2, k.below}}));
        VerLpfStage stage("v", kWidth, 100, testState());
        EXPECT_EQ(stage.connect(&feed), RESULT_OK);
        ASSERT_EQ(stage.prime(20), 0);
        EXPECT_EQ(lineAt(stage, 0, 0)[1], k.expected) << k.above << "," << k.below;
    }
}

// Near misses such as 57 and the negated -8 must not fall back to a neighbouring kernel.
// Connecting still succeeds; prime returns the error.
TEST_F(VerLpfTest, UnknownKernelCodeIsRejected) {
    for (int32_t code : {0, 11, 817, -8, 57}) {
        testState().filterParams[12] = static_cast<int16_t>(code);
        LineSource feed(kind::kWhiteBalance, 1, kWidth, flat(1));
        VerLpfStage stage("v", kWidth, 100, testState());
        EXPECT_EQ(stage.connect(&feed), RESULT_OK);
        EXPECT_EQ(stage.prime(3), 96) << code;
    }
}

// The input is found by its slot, not by its kind, so an interpolation source serves as well as a
// white balance one. With nothing connected prime returns 98.
TEST_F(VerLpfTest, ReadsSlotZeroWhateverItsKindAndNeedsIt) {
    testState().filterParams[12] = 28;
    LineSource feed(kind::kInterpolation, 1, kWidth, flat(5));
    VerLpfStage stage("v", kWidth, 100, testState());
    EXPECT_EQ(stage.connect(&feed), RESULT_OK);
    ASSERT_EQ(stage.prime(3), 0);
    EXPECT_EQ(lineAt(stage, 0, 0), std::vector<int32_t>(kWidth, 20));

    VerLpfStage alone("v", kWidth, 100, testState());
    EXPECT_EQ(alone.prime(3), 98);
}

TEST_F(VerLpfTest, IdentifiesItself) {
    VerLpfStage stage(stage_name::kVerLpf, kWidth, 100, testState());
    EXPECT_EQ(stage.kind(), 31);
    EXPECT_EQ(stage.kernelLines(), 7);
    EXPECT_EQ(stage.outputCount(), 1);
}

// The vector form against the plain form on every target: every kernel, both line parities,
// samples anywhere in int32 (the weighted sums wrap) and widths with and without a scalar tail.
TEST(VerticalGreenLineTest, FastFormMatchesThePlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        // The generator is created inside the callback, so each target is tested on the same
        // sequence of samples.
        std::mt19937 random(53);
        std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
        std::uniform_int_distribution<int32_t> sample(-70000, 70000);
        for (const int32_t code : {8, 9, 10, 15, 24, 26, 28, 58}) {
            const VerticalKernel* k = verticalKernel(code);
            ASSERT_NE(k, nullptr) << code;
            for (const int32_t width : {1, 5, 16, 203}) {
                std::vector<std::vector<int32_t>> rows(7, std::vector<int32_t>(width));
                for (auto& row : rows) {
                    for (int32_t& v : row) {
                        // Even codes draw from the full int32 range to make the sums wrap; odd
                        // codes, here 9 and 15, use moderate values.
                        v = code % 2 == 0 ? any(random) : sample(random);
                    }
                }
                const int32_t* const lines[7] = {rows[0].data(), rows[1].data(), rows[2].data(),
                                                 rows[3].data(), rows[4].data(), rows[5].data(),
                                                 rows[6].data()};
                for (const int32_t line : {6, 7}) {
                    // The two outputs start with different fill values, so a column that either
                    // form fails to write shows up as a mismatch.
                    std::vector<int32_t> fast(width, -1), plain(width, -2);
                    verticalGreenLine(*k, lines, fast.data(), width, line);
                    verticalGreenLineReference(*k, lines, plain.data(), width, line);
                    ASSERT_EQ(fast, plain)
                        << "code " << code << " width " << width << " line " << line;
                }
            }
        }
    });
}

}  // namespace
}  // namespace rawmill
