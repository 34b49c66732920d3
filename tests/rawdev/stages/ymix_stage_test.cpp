/*
 * Checks the luminance mixing step: the tone curve, the detail step, the tone step and the stage
 * that joins them. The detail step turns smooth luminance and detail into two ports; the tone step
 * then mixes port 0 with red and blue, sends the result through the curve and also yields a level
 * line. Most expected values follow from flat lines and the identity curve, with edge and interior
 * columns checked apart because they use different rules. The stage tests supply line sources and
 * must connect and prime before reading. The last test compares the fast tone step with its plain
 * reference on random data.
 */
#include "stages/ymix_stage.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "apc_test_support.h"
#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawdev/simd_targets.h"
#include "rawmill/rawmill.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

using Words = std::array<int16_t, kLumaCurveWords>;

std::vector<uint16_t> curveOf(const Words& words, bool identity = false) {
    std::vector<uint16_t> curve(kLumaCurveEntries);
    buildLumaCurve(words.data(), identity, curve.data());
    return curve;
}

// Segment boundaries far away unless a test moves them: L0 = 100 (entry 400), L26 = 1500,
// L32 = 1800 (entries 6000 and 7200).
Words baseWords() {
    // Words not set here are zero, so the segments have level 0 and no slope until a test fills
    // them in.
    Words w{};
    w[0] = 100;
    w[26] = 1500;
    w[32] = 1800;
    return w;
}

// With the identity flag the words have no influence at all, which the loop checks on the whole
// table.
TEST(LumaCurveTest, IdentityWhenStandardProcessing) {
    Words w = baseWords();
    w[1] = 77;  // would lift every entry of the first segment
    const auto curve = curveOf(w, true);
    for (int i = 0; i < kLumaCurveEntries; ++i) {
        ASSERT_EQ(curve[i], i);
    }
}

TEST(LumaCurveTest, LinearFirstSegment) {
    Words w = baseWords();
    w[1] = 10;  // D
    w[2] = 64;  // P: slope 1
    // A level word counts 32 units, so D = 10 gives 320, and a slope word of 64 adds one per
    // entry. Entry 399 is the last of this segment because L0 = 100 puts the boundary at 4 * 100.
    const auto curve = curveOf(w);
    for (int i : {0, 1, 200, 399}) {
        EXPECT_EQ(curve[i], 320 + i) << i;
    }
}

TEST(LumaCurveTest, QuadraticTermIsHalfTheSquareInDoublePrecision) {
    Words w = baseWords();
    w[13] = 16384;  // segment 3 (i < 1920, start 252): Q
    const auto curve = curveOf(w);
    // Small x shows the truncation: x = 1 gives 0 and x = 3 gives 9 / 2 = 4. Entry 1919 has x =
    // 911, whose half square of 414960 must be clipped to 8191.
    for (int i : {1008, 1009, 1011, 1100, 1919}) {
        const int x = i - 4 * 252;
        EXPECT_EQ(curve[i], std::min(x * x / 2, 8191)) << i;
    }
}

TEST(LumaCurveTest, SegmentChoiceAtEveryBoundary) {
    // Each segment gets a distinct level D and no slope, so an entry names its segment.
    Words w = baseWords();
    // Index of the level word D in each segment's group of words. The groups are not evenly
    // spaced, since words 26 and 32 hold boundaries.
    const int dIndex[7] = {1, 6, 11, 16, 21, 27, 33};
    for (int s = 0; s < 7; ++s) {
        w[dIndex[s]] = static_cast<int16_t>(10 * (s + 1));
    }
    const auto curve = curveOf(w);
    struct Case {
        int i, segment;
    };
    // The cases read the last entry before each boundary and the first one after it. Boundaries
    // 400, 6000 and 7200 are four times L0, L26 and L32; 1008, 1920 and 3312 hold with no word set
    // for them.
    const Case cases[] = {{399, 1},  {400, 2},  {1007, 2}, {1008, 3}, {1919, 3},
                          {1920, 4}, {3311, 4}, {3312, 5}, {5999, 5}, {6000, 6},
                          {7199, 6}, {7200, 7}, {8191, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(curve[c.i], 320 * c.segment) << c.i;
    }
}

TEST(LumaCurveTest, ShiftsAndClipping) {
    struct Case {
        int16_t d, p, g, e;
        int i;
        int32_t expected;
    };
    // Segment 2 starts at L0 = 100, so x = i - 400.
    const Case cases[] = {
        {0, 64, 0, 1, 500, 100 >> 2},     // E = 1: h >> 2
        {0, 64, 2, 0, 500, 100 >> 2},     // G = 2
        {0, 64, 3, 1, 500, 100 >> 5},     // both
        {0, 64, 4, 0, 500, 100},          // G = 4 leaves h
        {100, -64, 0, 1, 410, 3200 - 3},  // -10 >> 2 is -3
        {0, -64, 0, 0, 500, 0},           // below 0
        {300, 64, 0, 0, 900, 8191},       // above 8191
    };
    for (const Case& c : cases) {
        // Words 6, 7, 9 and 10 are D, P, G and E of segment 2. Entries 410 to 900 lie inside it,
        // as it runs from 400 to 1007.
        Words w = baseWords();
        w[6] = c.d;
        w[7] = c.p;
        w[9] = c.g;
        w[10] = c.e;
        EXPECT_EQ(curveOf(w)[c.i], c.expected) << "D=" << c.d << " G=" << c.g << " E=" << c.e;
    }
}

// In segment 7, x reaches 8191 + 131072 = 139263, whose square of about 1.9e10 no longer fits in
// 32 bits even before the factor 32767 is applied.
TEST(LumaCurveTest, HugeProductsClampWithoutOverflow) {
    Words w{};
    w[0] = -32768;
    w[26] = -32768;
    w[32] = -32768;  // x = i + 131072 in segment 7
    w[33] = -32768;
    w[35] = 32767;
    const auto curve = curveOf(w);
    for (uint16_t v : curve) {
        // The upper bound also covers negative results: one stored without clipping would wrap, -1
        // to 65535 for example, and fail here.
        ASSERT_LE(v, 8191);
    }
}

TEST(YMixDetailTest, GainsAddAndSubtractEighths) {
    const std::vector<int32_t> smooth{1000, 1000, 70000, -70000, 0};
    const std::vector<int32_t> detail{-3, 16, 0, 0, 100000};
    std::vector<int32_t> p0(5), p1(5);
    // Port 1 is the smooth value plus detail * 1 / 8, and port 0 subtracts detail * 2 / 8 from
    // port 1, not from the smooth value. For the second column that is 1000 + 2 = 1002, then 1002
    // - 4 = 998.
    ymixDetailLine(smooth.data(), detail.data(), 1, 2, p0.data(), p1.data(), 5);
    EXPECT_EQ(p1[0], 1000);  // -3 / 8 truncates to 0
    EXPECT_EQ(p0[0], 1000);  // -6 / 8 too
    EXPECT_EQ(p1[1], 1002);
    EXPECT_EQ(p0[1], 998);
    EXPECT_EQ(p1[2], 70000);  // port 1 is not clipped
    // Port 0 is clipped to -65535..65534, limits that are not symmetric.
    EXPECT_EQ(p0[2], 65534);
    EXPECT_EQ(p0[3], -65535);
    EXPECT_EQ(p0[4], 12500 - 25000);
}

TEST(YMixDetailTest, ZeroGainsPassTheSmoothLuminance) {
    // The first and last values lie outside port 0's range, so they show that port 1 passes them
    // on while port 0 clips them even with no detail added.
    const std::vector<int32_t> smooth{-80000, -5, 0, 4095 * 16, 90000};
    const std::vector<int32_t> detail{9999, -9999, 5, 7, -1};
    std::vector<int32_t> p0(5), p1(5);
    ymixDetailLine(smooth.data(), detail.data(), 0, 0, p0.data(), p1.data(), 5);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(p1[x], smooth[x]);
        EXPECT_EQ(p0[x], std::clamp(smooth[x], -65535, 65534));
    }
}

// A luma weight of 256 is unity: with the identity curve, m comes out as 8 * m. Tests built on
// this count on the other weights and offsets starting at zero.
LumaMix lumaOnly() {
    LumaMix mix;
    mix.weightLuma = 256;
    return mix;
}

TEST(YMixToneTest, FlatLumaGivesTheSameValueAtEdgesAndInterior) {
    // With the identity curve and only the luminance weight, both column rules give 8 * m.
    Words w{};
    const auto curve = curveOf(w, true);
    const int width = 6;
    // 65528 / 8 = 8191 reaches the last curve entry, so the list covers both ends of the table.
    for (int32_t level : {0, 800, 16000, 65528}) {
        std::vector<int32_t> luma(width, level), lv(width);
        const std::vector<int32_t> red(width, 0), blue(width, 0);
        ymixToneLine(red.data(), blue.data(), curve.data(), lumaOnly(), true, luma.data(),
                     lv.data(), width);
        const int32_t expected = 8 * std::min(level / 8, 8191);
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(luma[x], expected) << "level " << level << " column " << x;
        }
    }
}

TEST(YMixToneTest, OffsetsCountFullAtEdgesAndHalfInside) {
    Words w{};
    const auto curve = curveOf(w, true);
    LumaMix mix = lumaOnly();
    mix.offsetLuma = 100;
    std::vector<int32_t> luma(3, 8000), lv(3);
    const std::vector<int32_t> red(3, 0), blue(3, 0);
    ymixToneLine(red.data(), blue.data(), curve.data(), mix, true, luma.data(), lv.data(), 3);
    EXPECT_EQ(luma[0], 8 * (1000 - 100));
    // Inside, the offset is taken off while the luminance is still at twice the scale, so it
    // counts half: (2000 - 100) >> 1 = 950, against 1000 - 100 = 900 at the edges.
    EXPECT_EQ(luma[1], 8 * ((2000 - 100) >> 1));
    EXPECT_EQ(luma[2], 8 * (1000 - 100));
}

TEST(YMixToneTest, RedIsSmoothedInsideOnly) {
    Words w{};
    const auto curve = curveOf(w, true);
    LumaMix mix;
    // A weight of 32 passes half the red sample unchanged, so the expected values are the halved
    // samples themselves.
    mix.weightRed = 32;
    std::vector<int32_t> luma(4, 0), lv(4);
    const std::vector<int32_t> red{400, 0, 800, 0}, blue(4, 0);
    ymixToneLine(red.data(), blue.data(), curve.data(), mix, true, luma.data(), lv.data(), 4);
    EXPECT_EQ(luma[0], 200);               // 400 / 2
    // The weights 1, 2, 1 spread the neighbours into a column that is 0 itself: 1200 >> 2 = 300,
    // halved to 150. An edge column has only one neighbour and takes its own sample.
    EXPECT_EQ(luma[1], (1200 >> 2) >> 1);  // (400 + 0 + 800) >> 2 >> 1
    EXPECT_EQ(luma[2], (1600 >> 2) >> 1);  // (0 + 1600 + 0) >> 2 >> 1
    EXPECT_EQ(luma[3], 0);
}

// The level weighs the planes with its own factors, 19 and 7, and not with those of the mix:
// lumaOnly gives red and blue no weight, yet they count in the third case.
TEST(YMixToneTest, LevelClipsDarkToZeroAndBrightTo1023) {
    Words w{};
    const auto curve = curveOf(w, true);
    const int width = 5;
    struct Case {
        int32_t luma, red, blue, edge, inside;
    };
    const Case cases[] = {
        {-8000, 0, 0, 0, 0},
        {65534, 65534, 65534, 1023, 1023},
        // m = 1000, o = 500, t = 250: (19 * 2500 + 1750) / 512 = 96; inside the quarter-scale
        // terms lose their low bits to the shifts: (19 * (62 + 2 * 125) + 7 * 31) >> 6 = 96.
        {8000, 1000, 500, 96, 96},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> luma(width, c.luma), lv(width);
        const std::vector<int32_t> red(width, c.red), blue(width, c.blue);
        ymixToneLine(red.data(), blue.data(), curve.data(), lumaOnly(), true, luma.data(),
                     lv.data(), width);
        EXPECT_EQ(lv[0], c.edge);
        EXPECT_EQ(lv[width - 1], c.edge);
        EXPECT_EQ(lv[2], c.inside);
    }
}

TEST(YMixToneTest, EightBitFormMasksLowBits) {
    Words w{};
    const auto curve = curveOf(w, true);
    LumaMix mix;
    mix.weightLuma = 200;
    mix.weightRed = 40;
    mix.weightBlue = 16;
    std::vector<int32_t> luma(5, 40000), lv(5);
    const std::vector<int32_t> red(5, 3000), blue(5, 7000);
    // The tone step overwrites its luma line, so the second run needs its own copy of the input.
    std::vector<int32_t> luma16 = luma, lv16(5);
    ymixToneLine(red.data(), blue.data(), curve.data(), mix, false, luma.data(), lv.data(), 5);
    ymixToneLine(red.data(), blue.data(), curve.data(), mix, true, luma16.data(), lv16.data(), 5);
    const int32_t a = ((40000 >> 2) >> 1), r = (3000 >> 1), b = (7000 >> 1);
    // Each term loses five low bits before its weight and is then cut to a multiple of 64; the sum
    // is cut to a multiple of 256. Here 31168 + 1792 + 1728 = 34688 becomes 34560.
    const int32_t expected =
        ((((a >> 5) * 200) & ~63) + (((r >> 5) * 40) & ~63) + (((b >> 5) * 16) & ~63)) & ~255;
    EXPECT_EQ(luma[2], expected);
    EXPECT_EQ(luma[2] % 256, 0);
    // The tolerance allows for each loss of the 8-bit form: the final mask, the three term masks,
    // and the five bits dropped before weighting, counted here with the largest weight, 200.
    EXPECT_NEAR(luma[2], luma16[2], 256 + 3 * 64 + 3 * 32 * 200 / 32);
    // Edge columns keep the plain sum in both forms.
    EXPECT_EQ(luma[0], luma16[0]);
    // The output depth changes only the luma line; the level is the same in both forms.
    EXPECT_EQ(lv, lv16);
}

// ---- the component ----

class YMixStageTest : public testing::DevelopStateTest {
  protected:
    // The base class prepares the state first, and the values here are laid on top of it.
    void SetUp() override {
        DevelopStateTest::SetUp();
        testState().lumaWeights[1] = 256;
        testState().filterParams[7] = 16;  // gain A: twice the detail
        testState().filterParams[8] = 8;   // gain B: the detail once
    }
};

// Gains count in eighths, so a detail of 80 adds 160 on port 1 and then loses 80 on port 0. At
// sharpness 3 both ports stay at 16000.
TEST_F(YMixStageTest, SharpnessThreeDropsBothDetailTerms) {
    for (int16_t sharpness : {0, 3}) {
        testState().sharpnessLevel = sharpness;
        testing::LineSource smooth(kind::kHorLpf, 1, 8, testing::flat(16000));
        testing::LineSource detail(kind::kAFilter, 1, 8, testing::flat(80));
        testing::LineSource planes(kind::kHokanVHProc, 4, 8, testing::flat(0));
        YMixStage stage("Ramen to YMIX", 8, 4, 0, 2, testState());
        ASSERT_EQ(stage.connect(&detail), 0);
        ASSERT_EQ(stage.connect(&smooth), 0);
        ASSERT_EQ(stage.connect(&planes), 0);
        ASSERT_EQ(stage.prime(0), RESULT_OK);
        const int32_t* port1 = stage.outputLine(0, 1);
        EXPECT_EQ(port1[3], sharpness == 3 ? 16000 : 16000 + 160);
        // The curve of all-zero words is 0 everywhere; the level still follows port 0.
        const int32_t* level = stage.outputLine(0, 2);
        const int32_t p0 = sharpness == 3 ? 16000 : 16000 + 160 - 80;
        // Port 0 = 16080 gives 2010, then 251, and 19 * 502 >> 6 = 149. Without detail, 250 gives
        // 148, so the two sharpness settings can be told apart. The red and blue planes are zero
        // and add nothing.
        EXPECT_EQ(level[3], std::clamp((19 * 2 * (((p0 >> 2) >> 1) >> 3)) >> 6, 0, 1023));
    }
}

// A partly connected stage is refused by prime, not by connect. The first block lacks the detail
// input, the second the colour planes.
TEST_F(YMixStageTest, MissingInputsGive96) {
    testing::LineSource smooth(kind::kHorLpf, 1, 8, testing::flat(0));
    testing::LineSource detail(kind::kAFilter, 1, 8, testing::flat(0));
    {
        YMixStage stage("Ramen to YMIX", 8, 4, 0, 2, testState());
        EXPECT_EQ(stage.connect(&smooth), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_BAD_PARAMETER);
    }
    {
        YMixStage stage("Ramen to YMIX", 8, 4, 0, 2, testState());
        EXPECT_EQ(stage.connect(&detail), RESULT_OK);
        EXPECT_EQ(stage.connect(&smooth), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_BAD_PARAMETER);  // no red and blue planes
    }
}

TEST_F(YMixStageTest, StandardProcessingUsesTheIdentityCurve) {
    testState().processingMode = 1;
    testState().lumaMixTable[1] = 50;  // would lift the curve in full processing
    testing::LineSource smooth(kind::kHorLpf, 1, 8, testing::flat(16000));
    testing::LineSource detail(kind::kAFilter, 1, 8, testing::flat(0));
    testing::LineSource planes(kind::kHokanVHProc, 4, 8, testing::flat(0));
    YMixStage stage("Ramen to YMIX", 8, 4, 0, 2, testState());
    EXPECT_EQ(stage.connect(&detail), RESULT_OK);
    EXPECT_EQ(stage.connect(&smooth), RESULT_OK);
    EXPECT_EQ(stage.connect(&planes), RESULT_OK);
    ASSERT_EQ(stage.prime(0), RESULT_OK);
    // The pointer has to be checked before the next line reads through it, so a null ends the test
    // here.
    ASSERT_NE(stage.lumaCurve(), nullptr);
    EXPECT_EQ(stage.lumaCurve()[123], 123);
    // Column 4 follows the interior rule and column 0 the edge rule; both return 16000, since the
    // identity curve and the weight of 256 from SetUp change nothing.
    EXPECT_EQ(stage.outputLine(0, 0)[4], 8 * ((16000 >> 2) >> 1));
    EXPECT_EQ(stage.outputLine(0, 0)[0], 8 * (16000 / 8));
}

}  // namespace
}  // namespace rawmill

namespace rawmill {
namespace {

// Random lines, curve, weights and offsets: the vector tone step gives the plain form's bits on
// every target, in both output depths, with and without a scalar tail.
TEST(YMixToneTest, FastFormMatchesThePlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        // The generator is seeded inside the callback, so each target sees the same data and a
        // failure can be repeated.
        std::mt19937 random(91);
        std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
        std::uniform_int_distribution<int32_t> sample(-80000, 80000);
        std::uniform_int_distribution<int32_t> word(-32768, 32767);
        std::uniform_int_distribution<int32_t> entry(0, kLumaCurveEntries - 1);
        // Widths 1 and 2 have edge columns only, and 3 has a single interior column.
        for (const int width : {1, 2, 3, 19, 3152}) {
            for (int round = 0; round < 6; ++round) {
                // Every third round draws from the whole int32 range, where sums may leave 32 bits
                // and both forms must still agree. The other rounds reach a little beyond the
                // 16-bit range to exercise the clips.
                auto value = [&] { return round % 3 == 2 ? any(random) : sample(random); };
                const size_t n = static_cast<size_t>(width);
                std::vector<int32_t> red(n), blue(n), luma(n);
                for (size_t x = 0; x < n; ++x) {
                    red[x] = value(), blue[x] = value(), luma[x] = value();
                }
                // Some lines reach the top of the curve, whose last entry is fetched apart.
                if (round % 2 == 1) {
                    for (size_t x = 0; x < n; x += 3) {
                        // The value is 65586, and 65586 >> 3 = 8198 lies past the last index 8191,
                        // so it is clipped onto the final entry.
                        luma[x] = 8 * kLumaCurveEntries + 50;
                    }
                }
                std::vector<uint16_t> curve(kLumaCurveEntries);
                for (uint16_t& c : curve) {
                    // Unordered entries make a lookup at the wrong index visible, which a smooth
                    // curve might hide.
                    c = static_cast<uint16_t>(entry(random));
                }
                LumaMix mix;
                mix.offsetRed = word(random), mix.offsetBlue = word(random);
                mix.offsetLuma = word(random), mix.weightRed = word(random);
                mix.weightLuma = word(random), mix.weightBlue = word(random);
                for (const bool sixteenBit : {false, true}) {
                    std::vector<int32_t> fastLuma = luma, plainLuma = luma;
                    // Levels are clipped to 0..1023, so -5 can only be left over: a column written
                    // by just one of the two forms fails the comparison.
                    std::vector<int32_t> fastLevel(n, -5), plainLevel(n, -5);
                    ymixToneLine(red.data(), blue.data(), curve.data(), mix, sixteenBit,
                                 fastLuma.data(), fastLevel.data(), width);
                    ymixToneLineReference(red.data(), blue.data(), curve.data(), mix, sixteenBit,
                                          plainLuma.data(), plainLevel.data(), width);
                    ASSERT_EQ(fastLuma, plainLuma) << "width " << width << " round " << round;
                    ASSERT_EQ(fastLevel, plainLevel) << "width " << width << " round " << round;
                }
            }
        }
    });
}

}  // namespace
}  // namespace rawmill
