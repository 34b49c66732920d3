/*
 * Checks how the matrix stage turns four colour planes and two median difference planes into three
 * output ports. Most tests write the shared development state first, then build a rig that wires
 * two synthetic sources to a fresh stage, prime it and compare column 0 with values worked out by
 * hand. The state has to be written before priming, because later changes to the coefficients do
 * not reach a running stage. A negative medianSelect picks the four-port weighting and zero the
 * median form. The last test bypasses the stage and compares the line functions directly with
 * their reference forms.
 */
#include "stages/matrix4x3_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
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
using testing::perPort;

// Hokan ports: 0 red, 1 first green, 2 second green, 3 blue. Median ports: R - G, B - G.
struct MatrixRig {
    // The stage is wired to the two sources beside it, so a rig must stay where it was built.
    // Declaring the sources first also means they are destroyed after the stage.
    LineSource hokan;
    LineSource median;
    Matrix4x3Stage stage;

    MatrixRig(testing::Sample colours, testing::Sample differences, int32_t width = 4)
        : hokan(kind::kHokanVHProc, 4, width, std::move(colours)),
          median(kind::kMedianCrCb, 2, width, std::move(differences)),
          stage(stage_name::kMatrix4x3, width, 10, testState()) {
        EXPECT_EQ(stage.connect(&hokan), RESULT_OK);
        EXPECT_EQ(stage.connect(&median), RESULT_OK);
    }

    // Ports 0..2 at column 0.
    std::array<int32_t, 3> run() {
        // EXPECT is needed here because ASSERT cannot be used in a function that returns a value;
        // a failed prime is recorded and the lines are still read.
        EXPECT_EQ(stage.prime(5), 0);
        return {lineAt(stage, 0, 0)[0], lineAt(stage, 0, 1)[0], lineAt(stage, 0, 2)[0]};
    }
};

void setMatrix(const ColourMatrix& c) {
    std::copy(c.begin(), c.end(), testState().colourMatrix);
}

// Several tests set only processingMode or only medianSelect and rely on the fixture's state for
// the other.
struct MatrixTest : ::testing::Test {
    CleanState clean;
};

TEST_F(MatrixTest, StandardMatrixTurnsGreyIntoHalfLevelLumaWithoutColour) {
    testState().processingMode = 1;
    testState().medianSelect = -1;
    // If these ones were used, grey 4096 would give 4 * 4096 / 2048 = 8 on every port instead of
    // 2048, 0 and 0.
    setMatrix({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});  // ignored in the standard processing
    // The odd negative values pin truncation toward zero: -3 gives -1 and -4095 gives -2047, where
    // an arithmetic shift would give -2 and -2048.
    for (int32_t v : {0, 1, 2, 3, 4095, 4096, -1, -3, -4095}) {
        MatrixRig rig(flat(v), flat(12345));
        const auto out = rig.run();
        EXPECT_EQ(out[0], 1024 * v / 2048) << v;
        EXPECT_EQ(out[0], v / 2) << v;
        EXPECT_EQ(out[1], 0) << v;
        EXPECT_EQ(out[2], 0) << v;
    }
}

TEST_F(MatrixTest, FourPortFormWeighsRedGreenBlueGreenAndTruncates) {
    testState().medianSelect = -1;
    // Rows: port 1, port 0, port 2; columns: red, first green, blue, second green.
    setMatrix({1, 10, 100, 1000, -1, 0, 0, 0, 2048, 0, 0, -2048});
    struct Case {
        // Blue is the last port but the third matrix column. A blue of 2048 therefore picks the
        // 100 in the first row, which comes out on port 1.
        std::vector<int32_t> rgb;  // hokan ports 0..3: R, G1, G2, B
        std::array<int32_t, 3> expected;
    };
    // Red 2049 and -2049 test rounding from both sides: -2049 / 2048 must be -1, where a shift
    // would give -2.
    const Case cases[] = {
        // -1 / 2048 is 0, not -1.
        {{1, 0, 0, 0}, {0, 0, 1}},      {{2049, 0, 0, 0}, {-1, 1, 2049}},
        {{0, 2048, 0, 0}, {0, 10, 0}},  {{0, 0, 2048, 0}, {0, 1000, -2048}},
        {{0, 0, 0, 2048}, {0, 100, 0}}, {{-2049, 0, 0, 0}, {1, -1, -2049}},
    };
    for (const Case& c : cases) {
        MatrixRig rig(perPort(c.rgb), flat(0));
        EXPECT_EQ(rig.run(), c.expected)
            << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2] << "," << c.rgb[3];
    }
}

TEST_F(MatrixTest, MedianFormBuildsLumaFromMaskedEvenTerms) {
    testState().processingMode = 1;
    // e(307, 4096) = 614, e(205) = 410, e(113) = 226, e(399) = 798; (226 + 798) & ~3 = 1024.
    MatrixRig grey(flat(4096), flat(0));
    // Red and first green add 614 + 410 = 1024, already a multiple of 4, so the two masked pairs
    // make 2048, half the grey level as with the standard matrix.
    EXPECT_EQ(grey.run()[0], 2048);

    // A single red sample: e(307, 100) = ((307 * 25) >> 9) + 1 & ~1 = (14 + 1) & ~1 = 14;
    // 14 & ~3 = 12.
    MatrixRig red(perPort({100, 0, 0, 0}), flat(0));
    EXPECT_EQ(red.run()[0], 12);
    // Blue and second green are summed and masked before the other two are added:
    // e(113, 4) = 0 and e(399, 8) = 2 mask to 0; e(205, 12) = 2; (0 + 2) & ~3 = 0, where one
    // mask at the end would give (0 + 2 + 2) & ~3 = 4.
    MatrixRig masked(perPort({0, 12, 8, 4}), flat(0));
    EXPECT_EQ(masked.run()[0], 0);
    MatrixRig fourGreens(perPort({0, 24, 24, 0}), flat(0));
    // e(399, 24) = (4 + 1) & ~1 = 4; e(205, 24) = (2 + 1) & ~1 = 2; (4 + 2) & ~3 = 4.
    EXPECT_EQ(fourGreens.run()[0], 4);
}

TEST_F(MatrixTest, MedianFormTakesColourDifferencesFromTheMedianPlanes) {
    testState().processingMode = 1;
    struct Case {
        int32_t m0;
        int32_t m1;
        // Unlike the luma terms, q is not rounded to even. The mask works on two's complement and
        // so always moves down: 1434 becomes 1432, but -614 becomes -616.
        int32_t cr;  // (q(717, m0) & ~3) + (q(-113, m1) & ~3)
        int32_t cb;  // (q(-307, m0) & ~3) + (q(911, m1) & ~3)
    };
    const Case cases[] = {
        // q(717, 4096) = 1434 -> 1432; q(-307, 4096) = -614 -> -616.
        {4096, 0, 1432, -616},
        // q(-113, 4096) = -226 -> -228; q(911, 4096) = 1822 -> 1820.
        {0, 4096, -228, 1820},
        // q(717, -4) = (717 * -1) >> 9 = -2 -> -4; q(-307, -4) = 307 >> 9 = 0.
        {-4, 0, -4, 0},
        // Quarter-scale input: 3 >> 2 is 0.
        {3, 3, 0, 0},
    };
    for (const Case& c : cases) {
        // The colour planes must not leak into the colour differences.
        MatrixRig rig(flat(777), perPort({c.m0, c.m1}));
        const auto out = rig.run();
        // Port 0 is left out because it carries luma, which does depend on the colour planes.
        EXPECT_EQ(out[1], c.cr) << c.m0 << "," << c.m1;
        EXPECT_EQ(out[2], c.cb) << c.m0 << "," << c.m1;
    }
}

TEST_F(MatrixTest, CoefficientsAreTakenOnceWhenTheStageStarts) {
    testState().medianSelect = -1;
    // Entry 4 is the red weight of port 0, and 2048 is a weight of one, so red 7 comes out as 7.
    setMatrix({0, 0, 0, 0, 2048, 0, 0, 0, 0, 0, 0, 0});
    MatrixRig rig(flat(7), flat(0));
    ASSERT_EQ(rig.stage.prime(0), RESULT_OK);
    EXPECT_EQ(lineAt(rig.stage, 0, 0)[0], 7);
    // Doubling the weight after priming would turn 7 into 14 if the stage read the state again for
    // each line; only the fresh rig below may show 14.
    testState().colourMatrix[4] = 4096;
    ASSERT_EQ(rig.stage.step(1), RESULT_OK);
    EXPECT_EQ(lineAt(rig.stage, 0, 0)[0], 7);
    MatrixRig fresh(flat(7), flat(0));
    ASSERT_EQ(fresh.stage.prime(0), RESULT_OK);
    EXPECT_EQ(lineAt(fresh.stage, 0, 0)[0], 14);
}

TEST_F(MatrixTest, ExtremeSamplesWrapInsteadOfFailing) {
    testState().medianSelect = -1;
    setMatrix({32767, 32767, 32767, 32767, -32768, -32768, -32768, -32768, 1, 1, 1, 1});
    MatrixRig rig(flat(INT32_MAX), flat(INT32_MIN));
    // The product is 131068 * 2^31 - 131068, and the first part is a multiple of 2^32. Dividing
    // what remains by 2048 truncates to -63.
    const auto out = rig.run();
    // 4 * 32767 * (2^31 - 1) wraps to -131068 in 32 bits.
    EXPECT_EQ(out[1], -131068 / 2048);
    testState().medianSelect = 0;
    MatrixRig median(flat(INT32_MIN), flat(INT32_MAX));
    // The returned values are dropped; what counts is the check inside run that priming returns 0.
    median.run();
}

TEST_F(MatrixTest, BothUpstreamStagesAreRequired) {
    LineSource hokan(kind::kHokanVHProc, 4, 4, flat(1));
    LineSource median(kind::kMedianCrCb, 2, 4, flat(1));
    Matrix4x3Stage noMedian(stage_name::kMatrix4x3, 4, 10, testState());
    EXPECT_EQ(noMedian.connect(&hokan), RESULT_OK);
    // An absent input is not noticed while connecting; it shows up as result 98 when the stage is
    // primed.
    EXPECT_EQ(noMedian.prime(0), 98);
    testState().medianSelect = -1;  // even when the median planes are not used
    Matrix4x3Stage noHokan(stage_name::kMatrix4x3, 4, 10, testState());
    EXPECT_EQ(noHokan.connect(&median), RESULT_OK);
    EXPECT_EQ(noHokan.prime(0), 98);
    // Found by kind in any slot.
    LineSource other(kind::kVHDiff, 1, 4, flat(1));
    Matrix4x3Stage late(stage_name::kMatrix4x3, 4, 10, testState());
    // An unrelated kind takes the first slot and the two needed sources follow in the reverse of
    // the rig's order, so a lookup by position would fail.
    EXPECT_EQ(late.connect(&other), RESULT_OK);
    EXPECT_EQ(late.connect(&median), RESULT_OK);
    EXPECT_EQ(late.connect(&hokan), RESULT_OK);
    EXPECT_EQ(late.prime(0), 0);
    EXPECT_EQ(late.kind(), 14);
    EXPECT_EQ(late.outputCount(), 3);
}

TEST_F(MatrixTest, AnyCoefficientsAndSamplesStayDefined) {
    testing::RandomWords words(9);
    for (int run = 0; run < 100; ++run) {
        // New coefficients must be in place before the rig is primed, since the stage takes them
        // then.
        words.fill(testState().colourMatrix);
        // Even runs use the four-port form and odd runs the median form, 50 of each.
        testState().medianSelect = static_cast<int16_t>(run % 2 == 0 ? -1 : 0);
        MatrixRig rig(testing::wildSamples(run), testing::wildSamples(run + 7), 5);
        ASSERT_EQ(rig.stage.prime(0), 0);
        // Only the result codes are checked, for the priming and for one further step.
        ASSERT_EQ(rig.stage.step(1), 0);
    }
}

// Both vector forms against their plain forms on every target: random coefficients, samples
// anywhere in int32 (the products wrap) and widths with and without a scalar tail.
TEST(MatrixLineTest, FastFormsMatchThePlainFormsOnEveryTarget) {
    testing::forEachSimdTarget([] {
        // Seeding inside the lambda gives every target the same coefficients and samples.
        std::mt19937 random(61);
        std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
        std::uniform_int_distribution<int32_t> coefficient(INT16_MIN, INT16_MAX);
        // Widths 1 and 7 are shorter than eight lanes, 16 divides evenly, and 203 = 25 * 8 + 3
        // leaves a tail of three.
        for (const int32_t width : {1, 7, 16, 203}) {
            const auto n = static_cast<size_t>(width);
            // Planes 0 to 3 are the colour inputs and planes 4 and 5 the median differences, which
            // only the second comparison reads.
            std::vector<std::vector<int32_t>> planes(6, std::vector<int32_t>(n));
            for (auto& plane : planes) {
                for (int32_t& v : plane) {
                    v = any(random);
                }
            }
            ColourMatrix c{};
            for (int16_t& k : c) {
                k = static_cast<int16_t>(coefficient(random));
            }
            const ColourPlanes in{planes[0].data(), planes[1].data(), planes[2].data(),
                                  planes[3].data()};
            // The different fill values make a column that neither form writes show up as a
            // mismatch in the first comparison. The three ports lie back to back, n apart, so one
            // comparison covers them all.
            std::vector<int32_t> fast(3 * n, -1), plain(3 * n, -2);
            const MatrixOutput fastOut{fast.data(), fast.data() + n, fast.data() + 2 * n};
            const MatrixOutput plainOut{plain.data(), plain.data() + n, plain.data() + 2 * n};
            matrixFourPortLine(c, in, fastOut, width);
            matrixFourPortLineReference(c, in, plainOut, width);
            ASSERT_EQ(fast, plain) << "four-port, width " << width;
            matrixMedianLine(c, in, planes[4].data(), planes[5].data(), fastOut, width);
            matrixMedianLineReference(c, in, planes[4].data(), planes[5].data(), plainOut, width);
            ASSERT_EQ(fast, plain) << "median, width " << width;
        }
    });
}

}  // namespace
}  // namespace rawmill
