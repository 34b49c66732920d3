/*
 * Checks the interpolation stage in three layers: single line passes, the blend and
 * colour-difference steps, and the whole stage behind a real VHDiff. The passes are compared with
 * scalar versions in namespace plain on each SIMD target, while the two decision steps are also
 * checked against tables of hand-worked cases. The stage tests set the parameters, build an
 * InterpolationRig, prime a line and read up to nine ports around it. Passes scale their results
 * so that the colour ports carry four times the sample value, which the expected numbers rely on.
 */
#include "stages/interpolation_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawdev/simd_targets.h"
#include "rawmill/rawmill.h"
#include "stage_test_support.h"
#include "stages/vhdiff_stage.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

using testing::DevelopStateGuard;
using testing::lineAt;
using testing::LineSource;

// The passes written pair by pair, as the formulas read: the reference for the vector forms.
namespace plain {

// Splits five input lines into seven planes. Planes 0 to 3 hold one colour site each at eight
// times the sample level: 1 + 6 + 1 on the site's own lines, 4 * (1 + 1) between them. Planes 4 to
// 6 hold green, red and blue at twice the level, from this line or the two next to it. A flat 400
// therefore gives 3200 in the first group and 800 in the second.
void interpolationVerticalLine(const int32_t* const rows[5], int32_t width, bool oddLine,
                               int32_t* const planes[7]) {
    const int32_t* up2 = rows[0];
    const int32_t* up1 = rows[1];
    const int32_t* s = rows[2];
    const int32_t* down1 = rows[3];
    const int32_t* down2 = rows[4];
    // Even line: red (even columns) and G1 (odd) lie on the five-line kernel's own lines; odd
    // line: G2 and blue do.
    int32_t* evenSix = oddLine ? planes[2] : planes[0];
    int32_t* evenFour = oddLine ? planes[0] : planes[2];
    int32_t* oddSix = oddLine ? planes[3] : planes[1];
    int32_t* oddFour = oddLine ? planes[1] : planes[3];
    int32_t* p0 = planes[0];
    int32_t* p1 = planes[1];
    int32_t* p2 = planes[2];
    int32_t* p3 = planes[3];
    int32_t* green = planes[4];
    int32_t* red = planes[5];
    int32_t* blue = planes[6];
    // Columns are handled as an even and odd pair, so the width must be even; a last single column
    // would stay unwritten.
    for (int32_t x = 0; x + 1 < width; x += 2) {
        const int32_t x1 = x + 1;
        const int32_t pairEven = up1[x] + down1[x];
        const int32_t pairOdd = up1[x1] + down1[x1];
        const int32_t hereEven = 2 * s[x];
        const int32_t hereOdd = 2 * s[x1];
        evenSix[x] = up2[x] + 6 * s[x] + down2[x];
        evenFour[x] = 4 * pairEven;
        oddSix[x1] = up2[x1] + 6 * s[x1] + down2[x1];
        oddFour[x1] = 4 * pairOdd;
        // Green has a sample on each line, in the odd columns of even lines and the even columns
        // of odd lines. The other columns take the greens directly above and below, so this plane
        // has no gaps to fill with 0.
        green[x] = oddLine ? hereEven : pairEven;
        green[x1] = oddLine ? pairOdd : hereOdd;
        red[x] = oddLine ? pairEven : hereEven;
        blue[x1] = oddLine ? hereOdd : pairOdd;
        // Each plane except green has values in one column parity only. The other parity is
        // cleared, and the blue passes depend on that when they read column 0.
        p1[x] = 0;
        p3[x] = 0;
        blue[x] = 0;
        p0[x1] = 0;
        p2[x1] = 0;
        red[x1] = 0;
    }
}

// Smooths the known even columns with 1-6-1 over 4 and fills the odd ones with the sum of their
// neighbours. Both double the level: a flat 800 gives 6400 / 4 = 1600 and 800 + 800 = 1600. The
// width must be even and at least 4, and out must not be orig, because columns are read again
// after their output has been written.
void horizontalRedLine(const int32_t* orig, int32_t width, int32_t* out) {
    out[0] = (2 * orig[2] + 6 * orig[0]) / 4;
    for (int32_t x = 2; x + 2 < width; x += 2) {
        out[x] = (orig[x - 2] + 6 * orig[x] + orig[x + 2]) / 4;
    }
    // At either end the missing neighbour is replaced by the one on the other side, hence the
    // factor 2, which keeps the weights adding up to 8.
    out[width - 2] = (2 * orig[width - 4] + 6 * orig[width - 2]) / 4;
    for (int32_t x = 1; x + 2 < width; x += 2) {
        out[x] = orig[x - 1] + orig[x + 1];
    }
    out[width - 1] = 2 * orig[width - 2];
}

// The counterpart for values in odd columns. Its two ends differ: the right one counts its only
// neighbour twice, the left one adds column 0 as it stands. With 800 in the odd columns, column 1
// becomes (0 + 4800 + 800) / 4 = 1400, not 1600.
void horizontalBlueLine(const int32_t* orig, int32_t width, int32_t* out) {
    // Column 1's left neighbour is column 0, which holds no blue (0).
    out[1] = (orig[0] + 6 * orig[1] + orig[3]) / 4;
    for (int32_t x = 3; x + 2 < width; x += 2) {
        out[x] = (orig[x - 2] + 6 * orig[x] + orig[x + 2]) / 4;
    }
    out[width - 1] = (2 * orig[width - 3] + 6 * orig[width - 1]) / 4;
    out[0] = 2 * orig[1];
    for (int32_t x = 2; x < width; x += 2) {
        out[x] = orig[x - 1] + orig[x + 1];
    }
}

// Spreads the even columns without the 1-6-1 smoothing. An input at eight times the sample level
// comes out at four times: 3200 gives 2 * 3200 / 4 = 1600, and a gap (3200 + 3200) / 4 = 1600. The
// division truncates toward zero, so -1 gives -2 / 4 = 0, where a shift would give -1.
void verticalFirstRedLine(const int32_t* plane0, int32_t width, int32_t* out) {
    for (int32_t x = 0; x + 2 < width; x += 2) {
        out[x] = 2 * plane0[x] / 4;
        out[x + 1] = (plane0[x] + plane0[x + 2]) / 4;
    }
    out[width - 2] = 2 * plane0[width - 2] / 4;
    out[width - 1] = 2 * plane0[width - 2] / 4;
}

// Column 0 repeats column 1, and column 1 uses only its own value. The empty column 0 is not read,
// so this plane keeps its full level at the left edge, unlike the smoothed blue.
void verticalFirstBlueLine(const int32_t* plane3, int32_t width, int32_t* out) {
    out[0] = 2 * plane3[1] / 4;
    out[1] = 2 * plane3[1] / 4;
    for (int32_t x = 2; x + 1 < width; x += 2) {
        out[x] = (plane3[x - 1] + plane3[x + 1]) / 4;
        out[x + 1] = 2 * plane3[x + 1] / 4;
    }
}

// The same 1-6-1 shape as the red pass but divided by 16, for input at eight times the sample
// level: 3200 gives 8 * 3200 / 16 = 1600. Samples down to -2^21 make inputs of -2^24, and the
// weighted sum of -2^27 still fits in 32 bits.
void smoothEvenColumnsLine(const int32_t* orig, int32_t width, int32_t* out) {
    out[0] = 2 * (orig[2] + 3 * orig[0]) / 16;
    for (int32_t x = 2; x + 2 < width; x += 2) {
        out[x] = (orig[x - 2] + 6 * orig[x] + orig[x + 2]) / 16;
    }
    out[width - 2] = 2 * (orig[width - 4] + 3 * orig[width - 2]) / 16;
    for (int32_t x = 1; x + 2 < width; x += 2) {
        // The products are formed before the division. Shortening 4 * sum / 16 to two divisions by
        // 8 would round each neighbour separately and give other results.
        out[x] = 4 * (orig[x - 1] + orig[x + 1]) / 16;
    }
    out[width - 1] = 8 * orig[width - 2] / 16;
}

// With 3200 in the odd columns and 0 in column 0, column 1 becomes (6 * 3200 + 3200) / 16 = 1400,
// the same 7/8 loss as in the horizontal blue pass.
void smoothOddColumnsLine(const int32_t* orig, int32_t width, int32_t* out) {
    // Column 1's left neighbour is column 0, which holds nothing of this colour (0).
    out[1] = (orig[0] + 6 * orig[1] + orig[3]) / 16;
    for (int32_t x = 3; x + 2 < width; x += 2) {
        out[x] = (orig[x - 2] + 6 * orig[x] + orig[x + 2]) / 16;
    }
    out[width - 1] = 2 * (orig[width - 3] + 3 * orig[width - 1]) / 16;
    out[0] = 8 * orig[1] / 16;
    for (int32_t x = 2; x < width; x += 2) {
        out[x] = 4 * (orig[x - 1] + orig[x + 1]) / 16;
    }
}

// Green is known in every column, so this is a plain 1-2-1 over 2 that doubles the level. The ends
// act as if their own sample lay outside too: (s + 2s + s) / 2 = 2s.
void smoothGreenLine(const int32_t* orig, int32_t width, int32_t* out) {
    for (int32_t x = 1; x + 1 < width; ++x) {
        out[x] = (orig[x - 1] + 2 * orig[x] + orig[x + 1]) / 2;
    }
    out[0] = 2 * orig[0];
    out[width - 1] = 2 * orig[width - 1];
}

}  // namespace plain

// White-balanced values lie in -2^21..4095.
std::vector<int32_t> randomLine(std::mt19937& random, int32_t width) {
    std::uniform_int_distribution<int32_t> value(-(1 << 21), 4095);
    std::vector<int32_t> line(static_cast<size_t>(width));
    for (int32_t& v : line) {
        v = value(random);
    }
    return line;
}

// The same five rows serve both line parities, and each pass then gets a fresh random line.
// Results must be equal bit for bit, including the rounding of negative values.
TEST(InterpolationKernelTest, PassesMatchThePairByPairFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        std::mt19937 random(17);
        for (const int32_t width : {4, 6, 8, 10, 12, 14, 38, 3152}) {
            std::vector<std::vector<int32_t>> rows;
            for (int d = 0; d < 5; ++d) {
                rows.push_back(randomLine(random, width));
            }
            const int32_t* rowPointers[5] = {rows[0].data(), rows[1].data(), rows[2].data(),
                                             rows[3].data(), rows[4].data()};
            for (const bool oddLine : {false, true}) {
                // Different fill values on the two sides make a column that neither version writes
                // fail the comparison.
                std::vector<std::vector<int32_t>> fast(7, std::vector<int32_t>(width, -1));
                std::vector<std::vector<int32_t>> reference(7, std::vector<int32_t>(width, -2));
                int32_t* fastPlanes[7];
                int32_t* referencePlanes[7];
                for (int p = 0; p < 7; ++p) {
                    fastPlanes[p] = fast[static_cast<size_t>(p)].data();
                    referencePlanes[p] = reference[static_cast<size_t>(p)].data();
                }
                interpolationVerticalLine(rowPointers, width, oddLine, fastPlanes);
                plain::interpolationVerticalLine(rowPointers, width, oddLine, referencePlanes);
                ASSERT_EQ(fast, reference) << "vertical, width " << width << " odd " << oddLine;
            }
            using Kernel = void (*)(const int32_t*, int32_t, int32_t*);
            const struct {
                const char* name;
                Kernel fast;
                Kernel reference;
            } kernels[] = {
                {"horizontal red", horizontalRedLine, plain::horizontalRedLine},
                {"horizontal blue", horizontalBlueLine, plain::horizontalBlueLine},
                {"vertical-first red", verticalFirstRedLine, plain::verticalFirstRedLine},
                {"vertical-first blue", verticalFirstBlueLine, plain::verticalFirstBlueLine},
                {"smooth even", smoothEvenColumnsLine, plain::smoothEvenColumnsLine},
                {"smooth odd", smoothOddColumnsLine, plain::smoothOddColumnsLine},
                {"smooth green", smoothGreenLine, plain::smoothGreenLine},
            };
            for (const auto& k : kernels) {
                // Any values, not only those with the other columns' zeros the vertical pass
                // leaves.
                const std::vector<int32_t> orig = randomLine(random, width);
                std::vector<int32_t> fast(static_cast<size_t>(width), -1);
                std::vector<int32_t> reference(static_cast<size_t>(width), -2);
                k.fast(orig.data(), width, fast.data());
                k.reference(orig.data(), width, reference.data());
                ASSERT_EQ(fast, reference) << k.name << ", width " << width;
            }
        }
    });
}

// The entry k places past the start is k * 2^(8 - shift) / 8, limited to 32. Shift 3 gives 4k, so
// the limit is reached at k = 8, and shift 8 gives 255 / 8 = 31 at the end of the table. The
// initial 99 exposes entries that were not written.
TEST(InterpolationKernelTest, BlendWeightCurve) {
    std::vector<int32_t> weights(kBlendWeightCount, 99);
    // s = 3, a = 10: step 32; 0 below 10, then 0, 4, ..., 28, then 32 from 18 on.
    ASSERT_EQ(buildBlendWeights(3, 10, weights.data()), RESULT_OK);
    for (int32_t i = 0; i < kBlendWeightCount; ++i) {
        const int32_t expected = i < 10 ? 0 : i < 18 ? 4 * (i - 10) : 32;
        EXPECT_EQ(weights[static_cast<size_t>(i)], expected) << "entry " << i;
    }
    // s = 0: a step from 0 to 32 right after the start.
    ASSERT_EQ(buildBlendWeights(0, 5, weights.data()), RESULT_OK);
    EXPECT_EQ(weights[5], 0);
    EXPECT_EQ(weights[6], 32);
    // s = 8: the slowest ramp, k / 8, never reaches 32 inside the table.
    ASSERT_EQ(buildBlendWeights(8, 0, weights.data()), RESULT_OK);
    EXPECT_EQ(weights[17], 2);
    EXPECT_EQ(weights[255], 31);
    // A start beyond the table leaves every entry 0; the start is read as unsigned 16-bit.
    ASSERT_EQ(buildBlendWeights(3, 300, weights.data()), RESULT_OK);
    EXPECT_EQ(weights[255], 0);
    // Read as unsigned, -1 is 65535, far beyond the table; read as signed, the ramp would have
    // started before entry 0 and the last entry would be 32.
    ASSERT_EQ(buildBlendWeights(3, -1, weights.data()), RESULT_OK);
    EXPECT_EQ(weights[255], 0);
    // From shift 9 on the step is 0 and the curve undefined.
    for (const int32_t shift : {9, 10, 255}) {
        EXPECT_EQ(buildBlendWeights(shift, 10, weights.data()), RESULT_BAD_PARAMETER);
    }
}

// The separable value moves toward a second estimate by weight / 32, the weight being looked up by
// the size of the measure e. Mode 1 with e = 20 gives weight 20: red 1000 + 1000 * 20 / 32 = 1625,
// blue 500 - 400 * 20 / 32 = 250. A negative e picks the vertical-first planes instead: red 1000 +
// 2000 * 20 / 32 = 2250.
TEST(InterpolationKernelTest, AdaptiveBlendOfRedAndBlue) {
    // Weights i % 33, so that neighbouring indices give different weights.
    std::vector<int32_t> weights(kBlendWeightCount);
    // The pattern also separates the full weight used beyond the table from its last entry: entry
    // 255 holds 24, while an index of 300 must act as 32.
    for (int32_t i = 0; i < kBlendWeightCount; ++i) {
        weights[static_cast<size_t>(i)] = i % 33;
    }
    struct Case {
        const char* name;
        int32_t mode;
        // In mode 0 green damps the index. With g = green / 256, |e| is halved up to g = 16 and
        // reduced further above it: |e| = 100 gives index 43 at g = 20, 25 at g = 32 and 21 at g =
        // 40. From 64 on g has no more effect, so |e| = 800 gives index 100, whose weight is 100 %
        // 33 = 1.
        int32_t green;
        int32_t e;
        // Only the correction is divided, truncating toward zero, before it is added. With weight
        // 19 blue is 500 - 7600 / 32 = 500 - 237 = 263; dividing the whole weighted sum would give
        // 262.
        int32_t expectedRed;
        int32_t expectedBlue;
        // The defaults suit most cases; the last two override them to reach the 16-bit limits and
        // the rounding of a correction smaller than one.
        int32_t red0 = 1000;   // separable red (plane 0)
        int32_t redHV = 2000;  // plane 5 as pass 2 left it
        int32_t blue0 = 500;   // plane 3
        int32_t blueHV = 100;  // plane 6 as pass 2 left it
    };
    // Vertical-first red 3000, blue -700 (planes 7 and 8).
    const std::vector<Case> cases{
        {"mode 1: index |e|", 1, 0, 20, 1625, 250},
        {"g <= 16: index |e| / 2", 0, 10 << 8, 40, 1625, 250},
        {"negative green counts as 0", 0, -300, 40, 1625, 250},
        {"g = 16 still halves", 0, 16 << 8, 41, 1625, 250},
        {"g = 17", 0, 17 << 8, 41, 1593, 263},
        {"g = 20", 0, 20 << 8, 100, 1312, 375},
        {"g = 32", 0, 32 << 8, 100, 1781, 188},
        {"g = 33", 0, 33 << 8, 100, 1750, 200},
        {"g = 40", 0, 40 << 8, 100, 1656, 238},
        {"green 16640 (g = 65) is taken as 64", 0, 16640, 800, 1031, 488},
        {"index above 255: full weight", 1, 0, 300, 2000, 100},
        {"e < 0 blends toward the vertical-first planes", 1, 0, -20, 2250, -250},
        {"e = 0: index 0", 1, 0, 0, 1000, 500},
        {"limited to 16 bits", 1, 0, 300, 32767, -32768, 30000, 40000, -30000, -40000},
        {"division truncates toward zero", 1, 0, 1, 0, 1, 0, -1, 0, 33},
    };
    // Each case fills a whole line: width 1 takes the single-lane path, width 9 whole vectors
    // (or single lanes on narrow targets) and a tail.
    for (const Case& c : cases) {
        for (const size_t width : {size_t{1}, size_t{9}}) {
            const std::vector<int32_t> red0(width, c.red0);
            const std::vector<int32_t> blue0(width, c.blue0);
            const std::vector<int32_t> green(width, c.green);
            const std::vector<int32_t> redFirst(width, 3000);
            const std::vector<int32_t> blueFirst(width, -700);
            const std::vector<int32_t> measure(width, c.e);
            // Red and blue are input and output at once: they go in holding the second estimate
            // and come back holding the blend.
            std::vector<int32_t> red(width, c.redHV);
            std::vector<int32_t> blue(width, c.blueHV);
            const AdaptiveBlendInputs in{
                red0.data(),      blue0.data(),   green.data(),   redFirst.data(),
                blueFirst.data(), measure.data(), weights.data(), c.mode};
            adaptiveRedBlueLine(in, static_cast<int32_t>(width), red.data(), blue.data());
            EXPECT_EQ(red, std::vector<int32_t>(width, c.expectedRed)) << c.name;
            EXPECT_EQ(blue, std::vector<int32_t>(width, c.expectedBlue)) << c.name;
        }
    }
}

// The result depends on which greens lie closest to red and blue. Own greens: 100 - 90 and 50 - 40
// give 10 and 10. Crossed greens: 0 - 20 and 1000 - 990 give -20 and 10. Where neither pair beats
// the common green, the smallest signed difference is taken: 100 against 100, 150 and 50 gives -50
// for both colours.
TEST(InterpolationKernelTest, ColourDifferencesChooseAmongTheGreenEstimates) {
    struct Case {
        const char* name;
        // a and z are the two green estimates, which the call finds in the output lines; g is the
        // green common to both colours.
        int32_t r, b, g, a, z;
        // The exchange needs this flag and a measure strictly below -threshold: with threshold 2,
        // -2 leaves the greens alone and -3 swaps them. Without it, greens 40 and 90 give 100 - 40
        // = 60 and 50 - 90 = -40, even though the crossed pair would be closer.
        bool exchange;
        int32_t measure, threshold;
        int32_t expectedR, expectedB;
    };
    const std::vector<Case> cases{
        {"neutral", 64, 64, 64, 64, 64, false, 0, 0, 0, 0},
        {"own greens closer", 100, 50, 0, 90, 40, false, 0, 0, 10, 10},
        {"greens on opposite sides", 10, 10, 20, 0, 0, false, 0, 0, -10, -10},
        {"crossed greens closer", 0, 1000, 500, 990, 20, false, 0, 0, -20, 10},
        {"least differences", 100, 100, 100, 150, 50, false, 0, 0, -50, -50},
        {"no exchange when not selected", 100, 50, 0, 40, 90, false, -5, 0, 60, -40},
        {"no exchange at the threshold", 100, 50, 0, 40, 90, true, -2, 2, 60, -40},
        {"exchange below -threshold", 100, 50, 0, 40, 90, true, -3, 2, 10, 10},
        {"exchange with threshold 0", 100, 50, 0, 40, 90, true, -1, 0, 10, 10},
    };
    for (const Case& c : cases) {
        for (const size_t width : {size_t{1}, size_t{9}}) {
            const std::vector<int32_t> r(width, c.r);
            const std::vector<int32_t> b(width, c.b);
            const std::vector<int32_t> g(width, c.g);
            const std::vector<int32_t> measure(width, c.measure);
            // These two lines are overwritten, so they are built anew for each case and width.
            std::vector<int32_t> rMinusG(width, c.a);
            std::vector<int32_t> bMinusG(width, c.z);
            colourDifferenceLine(r.data(), b.data(), g.data(), measure.data(), c.exchange,
                                 c.threshold, static_cast<int32_t>(width), rMinusG.data(),
                                 bMinusG.data());
            EXPECT_EQ(rMinusG, std::vector<int32_t>(width, c.expectedR)) << c.name;
            EXPECT_EQ(bMinusG, std::vector<int32_t>(width, c.expectedB)) << c.name;
        }
    }
}

// The vector forms of passes 5 and 6 against their plain forms on random lines, on every
// target: ranges that include wrapping products, and for the blend any int32 at all.
TEST(InterpolationKernelTest, FastBlendAndDifferenceMatchThePlainFormOnEveryTarget) {
    // Seeding inside the lambda gives each target the same weights and planes.
    testing::forEachSimdTarget([] {
        std::mt19937 random(31);
        // Random weights: any change of the curve index shows.
        std::vector<int32_t> weights(kBlendWeightCount);
        std::uniform_int_distribution<int32_t> weight(0, 32);
        for (int32_t& w : weights) {
            w = weight(random);
        }
        // 1000 columns are mostly whole vectors, while 5 leaves mainly a tail or, on wide targets,
        // nothing but a tail.
        for (const int32_t width : {1000, 5}) {
            for (const int32_t range : {300, 40000, 1 << 26, INT32_MAX}) {
                // The widest range starts at INT32_MIN, because -INT32_MAX would leave out the one
                // value whose magnitude does not fit in int32.
                std::uniform_int_distribution<int32_t> value(
                    range == INT32_MAX ? INT32_MIN : -range, range);
                std::vector<std::vector<int32_t>> planes(8, std::vector<int32_t>(width));
                for (auto& plane : planes) {
                    for (int32_t& v : plane) {
                        v = value(random);
                    }
                }
                // Small measures and greens across the damping levels put the blend on the
                // curve; kept for every range but the widest.
                std::uniform_int_distribution<int32_t> measure(-1200, 1200);
                std::uniform_int_distribution<int32_t> level(-300, 20000);
                for (int32_t x = 0; x < width && range != INT32_MAX; x += 2) {
                    planes[7][static_cast<size_t>(x)] = measure(random);
                    planes[4][static_cast<size_t>(x)] = level(random);
                }
                for (const int32_t mode : {0, 1}) {
                    // Both functions write into their red and blue arguments, so each gets its own
                    // copy of the same starting planes.
                    std::vector<int32_t> red = planes[5];
                    std::vector<int32_t> blue = planes[6];
                    std::vector<int32_t> plainRed = planes[5];
                    std::vector<int32_t> plainBlue = planes[6];
                    const AdaptiveBlendInputs in{
                        planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(),
                        planes[4].data(), planes[7].data(), weights.data(),   mode};
                    adaptiveRedBlueLine(in, width, red.data(), blue.data());
                    adaptiveRedBlueLineReference(in, width, plainRed.data(), plainBlue.data());
                    ASSERT_EQ(red, plainRed) << "range " << range << " mode " << mode;
                    ASSERT_EQ(blue, plainBlue) << "range " << range << " mode " << mode;
                }
                if (range == INT32_MAX) {
                    continue;  // the differences of pass 6 are sums of magnitudes: int32 halves
                }
                for (const bool exchange : {false, true}) {
                    std::vector<int32_t> rMinusG = planes[3];
                    std::vector<int32_t> bMinusG = planes[4];
                    std::vector<int32_t> plainR = planes[3];
                    std::vector<int32_t> plainB = planes[4];
                    // The remainder keeps the sign of the random value, so thresholds from -99 to
                    // 99 occur, negative ones included.
                    const int32_t threshold = value(random) % 100;
                    colourDifferenceLine(planes[0].data(), planes[1].data(), planes[2].data(),
                                         planes[7].data(), exchange, threshold, width,
                                         rMinusG.data(), bMinusG.data());
                    colourDifferenceLineReference(planes[0].data(), planes[1].data(),
                                                  planes[2].data(), planes[7].data(), exchange,
                                                  threshold, width, plainR.data(), plainB.data());
                    ASSERT_EQ(rMinusG, plainR) << "range " << range << " exchange " << exchange;
                    ASSERT_EQ(bMinusG, plainB) << "range " << range << " exchange " << exchange;
                }
            }
        }
    });
}

// White balance stand-in, the real VHDiff and the stage, wired as the assembly wires them.
struct InterpolationRig {
    // Declared in the order of the data flow: a member is built before those that read from it and
    // destroyed after them. The connections use member addresses, so a rig must not be moved or
    // copied once built.
    LineSource balance;
    VHDiffStage vhDiff;
    InterpolationStage stage;

    InterpolationRig(int32_t width, std::function<int32_t(int32_t, int32_t)> f)
        : balance(kind::kWhiteBalance, 1, width, testing::plane(std::move(f))),
          vhDiff("VHDiff", width, 16),
          stage("補間回路", width, 16, testState()) {
        // The balance source feeds two consumers, VHDiff and the stage itself, so both read the
        // same samples.
        EXPECT_EQ(vhDiff.connect(&balance), RESULT_OK);
        EXPECT_EQ(stage.connect(&vhDiff), RESULT_OK);
        EXPECT_EQ(stage.connect(&balance), RESULT_OK);
        EXPECT_EQ(stage.require(2),
                  RESULT_OK);  // lines -1..1 around the primed line: both parities
    }
};

// Writes the shared state that the rigs pass to their stage, so it has to run before a rig is
// primed. Word 5 is the shift and word 6 the start of the blend weight curve.
void setInterpolationParams(int16_t weightShift, int16_t weightStart) {
    DevelopState& state = testState();
    state.interpolationSelect = 1;
    state.interpolationParams[1] = 0;
    state.interpolationParams[5] = weightShift;
    state.interpolationParams[6] = weightStart;
    state.interpolationParams[7] = 0;
}

// Column 1 of blue is 7 * 400 / 2 = 1400 in ports 3 and 6, while the vertical-first blue of port 8
// does not use column 0 and keeps 1600. The B - G port is 0 even there, so it is not simply port 3
// minus port 4, which would be -200.
TEST(InterpolationStageTest, FlatPlane) {
    DevelopStateGuard guard;
    setInterpolationParams(3, 10);
    const int32_t width = 10;
    InterpolationRig rig(width, [](int32_t, int32_t) { return 400; });
    ASSERT_EQ(rig.stage.prime(3), RESULT_OK);
    EXPECT_EQ(rig.stage.kind(), kind::kInterpolation);
    const std::vector<int32_t> full(width, 1600);
    // Blue's column 1 has no left neighbour of its colour (taken as 0): 7/8 of the value.
    std::vector<int32_t> blue = full;
    blue[1] = 1400;
    for (int32_t o = -1; o <= 1; ++o) {
        EXPECT_EQ(lineAt(rig.stage, o, 0), full) << "red, offset " << o;
        EXPECT_EQ(lineAt(rig.stage, o, 1), std::vector<int32_t>(width, 0)) << "R - G, " << o;
        EXPECT_EQ(lineAt(rig.stage, o, 2), std::vector<int32_t>(width, 0)) << "B - G, " << o;
        EXPECT_EQ(lineAt(rig.stage, o, 3), blue) << "blue, offset " << o;
        EXPECT_EQ(lineAt(rig.stage, o, 4), full) << "green, offset " << o;
        EXPECT_EQ(lineAt(rig.stage, o, 5), full) << "adaptive red, offset " << o;
        EXPECT_EQ(lineAt(rig.stage, o, 6), blue) << "adaptive blue, offset " << o;
        EXPECT_EQ(lineAt(rig.stage, o, 7), full) << "vertical-first red, offset " << o;
        EXPECT_EQ(lineAt(rig.stage, o, 8), full) << "vertical-first blue, offset " << o;
    }
}

// The separable, horizontal and vertical-first estimates agree on a linear plane, so any blend of
// them gives the same value. That is why the weight curve may start at 0 here without changing the
// expected numbers.
TEST(InterpolationStageTest, LinearPlaneIsExactAwayFromTheEdges) {
    DevelopStateGuard guard;
    setInterpolationParams(3, 0);
    const int32_t width = 16;
    const auto f = [](int32_t line, int32_t x) { return 900 + 7 * x - 3 * line; };
    InterpolationRig rig(width, f);
    ASSERT_EQ(rig.stage.prime(6), RESULT_OK);
    for (int32_t o = -1; o <= 1; ++o) {
        const int32_t line = 6 + o;
        for (const int32_t port : {0, 3, 4, 5, 6, 7, 8}) {
            const std::vector<int32_t> out = lineAt(rig.stage, o, port);
            // Two columns at each end are left out, because there the filters repeat a neighbour
            // or miss one.
            for (int32_t x = 2; x < width - 2; ++x) {
                EXPECT_EQ(out[static_cast<size_t>(x)], 4 * f(line, x))
                    << "line " << line << " port " << port << " column " << x;
            }
        }
        for (const int32_t port : {1, 2}) {
            const std::vector<int32_t> out = lineAt(rig.stage, o, port);
            for (int32_t x = 2; x < width - 2; ++x) {
                EXPECT_EQ(out[static_cast<size_t>(x)], 0)
                    << "line " << line << " port " << port << " column " << x;
            }
        }
    }
    // The edge columns follow their own rules; e.g. red in column 0 weighs columns 0 and 2
    // 3:1 and the last column repeats column W - 2.
    const std::vector<int32_t> red = lineAt(rig.stage, 0, 0);
    EXPECT_EQ(red[0], 3 * f(6, 0) + f(6, 2));
    EXPECT_EQ(red[width - 1], 4 * f(6, width - 2));
}

// Four different levels make a mix-up of sites visible. Green is 4 * (200 + 300) / 2 = 1000. The
// own greens 800 and 1200 lie 400 from red (400) and blue (1600), while the mean lies 600 from
// both, so the differences are 400 - 800 = -400 and 1600 - 1200 = 400.
TEST(InterpolationStageTest, ColourSitesFollowTheAbsoluteLineParity) {
    DevelopStateGuard guard;
    setInterpolationParams(3, 10);
    // Red 100, G1 200, G2 300, blue 400, each flat: every plane is flat away from the edges.
    const auto sites = [](int32_t line, int32_t x) { return 100 * (1 + 2 * (line & 1) + (x & 1)); };
    const int32_t width = 12;
    InterpolationRig rig(width, sites);
    ASSERT_EQ(rig.stage.prime(5), RESULT_OK);  // odd: offsets and lines differ in parity
    struct Expected {
        int32_t port;
        int32_t value;
    };
    // Green is the mean of both greens; the colour differences come from the own greens, which
    // are closer to red and blue than the mean.
    for (const Expected& e : {Expected{0, 400}, Expected{1, 400 - 800}, Expected{2, 1600 - 1200},
                              Expected{3, 1600}, Expected{4, 1000}, Expected{5, 400},
                              Expected{6, 1600}, Expected{7, 400}, Expected{8, 1600}}) {
        for (int32_t o = -1; o <= 1; ++o) {
            const std::vector<int32_t> out = lineAt(rig.stage, o, e.port);
            for (int32_t x = 2; x < width - 2; ++x) {
                EXPECT_EQ(out[static_cast<size_t>(x)], e.value)
                    << "port " << e.port << " line " << 5 + o << " column " << x;
            }
        }
    }
}

// Connections succeed throughout, and each refusal appears only when the stage is primed: a
// missing input, an unusable shift, a failed allocation or an unsupported width.
TEST(InterpolationStageTest, RefusesMissingInputsBadShiftsAndUnsupportedWidths) {
    DevelopStateGuard guard;
    setInterpolationParams(3, 10);
    {
        InterpolationRig rig(8, [](int32_t, int32_t) { return 1; });
        // This stage borrows the rig's connected VHDiff but gets no white balance of its own; a
        // source further up the chain does not count as an input.
        InterpolationStage lonely("補間回路", 8, 16, testState());
        EXPECT_EQ(lonely.connect(&rig.vhDiff), RESULT_OK);
        EXPECT_EQ(lonely.prime(0), RESULT_MISSING);
        InterpolationStage noMeasure("補間回路", 8, 16, testState());
        EXPECT_EQ(noMeasure.connect(&rig.balance), RESULT_OK);
        EXPECT_EQ(noMeasure.prime(0), RESULT_MISSING);
    }
    // Only the low byte of word 5 is the shift.
    for (const auto& [word5, expected] :
         std::vector<std::pair<int16_t, int32_t>>{{0x0109, RESULT_BAD_PARAMETER},
                                                  {0x0903, RESULT_OK},
                                                  {0x0008, RESULT_OK},
                                                  {0x00FF, RESULT_BAD_PARAMETER}}) {
        // The high byte must be ignored: 0x0109 has shift 9 and is refused, while 0x0903 has shift
        // 3 and works.
        setInterpolationParams(word5, 10);
        InterpolationRig rig(8, [](int32_t, int32_t) { return 1; });
        EXPECT_EQ(rig.stage.prime(0), expected) << "word 5 = " << word5;
    }
    // The loop above ends with shift 255, so a valid one has to be set again; otherwise the checks
    // below could fail for the wrong reason.
    setInterpolationParams(3, 10);
    {
        InterpolationRig rig(8, [](int32_t, int32_t) { return 1; });
        // The rig is complete before allocations start to fail, so the error comes from what prime
        // allocates.
        testing::AllocationFailureScope failing;
        EXPECT_EQ(rig.stage.prime(0), RESULT_NO_MEMORY);
    }
    // 9 is odd and cannot be split into column pairs; 2 is even but too short for edge rules that
    // read columns 3 and width - 4.
    for (const int32_t width : {9, 2}) {
        InterpolationRig rig(width, [](int32_t, int32_t) { return 1; });
        EXPECT_EQ(rig.stage.prime(0), RESULT_BAD_PARAMETER) << "width " << width;
    }
}

}  // namespace
}  // namespace rawmill
