/*
 * Checks the line functions of the colour stage one by one, then the stage that runs them in
 * sequence. The step tests follow the path of the data: filter, conversion to RGB, tone table,
 * colour differences, saturation, hue. Small helpers wrap the line functions so that a test can
 * pass plain values and read back a result. The stage tests feed two line sources through
 * ColourRig and compare the output with the same functions called by hand or with the ranges those
 * functions keep. Parameters reach the stage through the shared testState(), so a test fills it
 * before it primes a rig.
 */
#include "stages/color_system_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <tuple>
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
using testing::rows;

using Line = std::vector<int32_t>;

// The output starts at -12345, so a column the filter fails to write shows up as a wrong value
// instead of passing as zero. Input and output are separate buffers, which lets the tests compare
// the two afterwards.
Line filtered(const Line& in, bool running) {
    Line out(in.size(), -12345);
    colourFilterLine(in.data(), out.data(), static_cast<int32_t>(in.size()), running);
    return out;
}

TEST(ColourFilterTest, ConstantLineStaysConstantInThePlainMode) {
    // The taps sum to 128.
    for (int32_t c : {0, 1, -1, 4, -4, 400, 8188, -8192, 12347, -99999}) {
        // The inputs include values that are not multiples of 4 and values such as -99999: the
        // plain mode neither drops quarter steps nor clips, unlike the running mode tested below.
        EXPECT_EQ(filtered(Line(20, c), false), Line(20, c)) << c;
    }
}

TEST(ColourFilterTest, RunningModeKeepsAConstantWithinOneQuarterStepBelow) {
    // Its shifts all round down: a quarter level q comes back whole when q mod 4 is 0 or 1,
    // one quarter step low otherwise (q = 2: g = 2, a = (4 - 1) >> 1 = 1, b = (1 + 4) >> 1 = 2,
    // h = ((3 >> 1) + 2) >> 1 = 1).
    EXPECT_EQ(filtered(Line(12, 8), true)[6], 4);
    // 400 is quarter level 100, and 100 mod 4 is 0, so it comes back whole.
    EXPECT_EQ(filtered(Line(12, 400), true)[6], 400);
    // Covers every quarter level inside the clip range. The mask q & 3 also works for negative
    // levels: q = -1 gives 3, so the expected output is 4 * -2 = -8. In a line of 12, columns 4
    // and 7 are the first and last filtered ones, while column 0 is copied and so never loses a
    // step.
    for (int32_t q = -2048; q < 2048; ++q) {
        const Line out = filtered(Line(12, 4 * q), true);
        const int32_t expected = (q & 3) <= 1 ? 4 * q : 4 * (q - 1);
        ASSERT_EQ(out[4], expected) << q;
        ASSERT_EQ(out[7], expected) << q;
        ASSERT_EQ(out[0], 4 * q) << q;
    }
    // Quarter steps of the input are dropped.
    EXPECT_EQ(filtered(Line(12, 5), true)[5], 4);
}

TEST(ColourFilterTest, NineTapsAroundTheCentre) {
    // An impulse of 128 cancels the division by 128, so the output shows the taps themselves. They
    // span four columns to each side of column 10 and add up to 128.
    Line impulse(21, 0);
    impulse[10] = 128;
    const Line out = filtered(impulse, false);
    const Line expected = {0, 0, 0, 0, 0, 0, 4, 7, 18, 21, 28, 21, 18, 7, 4, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
    impulse[10] = -127;  // the weighted sum truncates toward zero
    // -127 * 28 = -3556, and -3556 / 128 truncates to -27. At column 6 the tap is 4, so -508 / 128
    // gives -3, where an arithmetic right shift would give -4.
    EXPECT_EQ(filtered(impulse, false)[10], -127 * 28 / 128);
    EXPECT_EQ(filtered(impulse, false)[6], -508 / 128);
    EXPECT_EQ(filtered(impulse, false)[6], -3);
}

// Four columns at each end have no full window and pass through untouched, which leaves only
// columns 4 to 7 filtered in a line of 12. The odd end values matter: 99999 lies far outside the
// running mode's clip range, so finding it again proves that the copied columns skip the clip.
TEST(ColourFilterTest, EndColumnsAreCopied) {
    Line ramp(12);
    std::iota(ramp.begin(), ramp.end(), 100);
    ramp[0] = -7;
    ramp[11] = 99999;
    for (bool running : {false, true}) {
        const Line out = filtered(ramp, running);
        for (int x : {0, 1, 2, 3, 8, 9, 10, 11}) {
            EXPECT_EQ(out[x], ramp[x]) << x;
        }
    }
    // Lines too short for any interior are copied whole.
    for (size_t w : {1u, 4u, 8u}) {
        // Width 8 is the longest line without an interior, as the two copied ends of four columns
        // meet in the middle. The first sample differs from the rest so that a shifted copy would
        // be noticed.
        Line in(w, 77);
        in[0] = 3;
        EXPECT_EQ(filtered(in, true), in) << w;
        EXPECT_EQ(filtered(in, false), in) << w;
    }
}

TEST(ColourFilterTest, RunningFormIsCentredHalfAColumnRight) {
    // The response covers columns 5 to 10, centred on 7.5 for an impulse at 8, so output column x
    // draws on input columns x - 2 to x + 3. The six values add up to 256, the height of the
    // impulse, which shows a gain of one.
    Line impulse(16, 0);
    impulse[8] = 256;
    // Quarter 64 at column 8: pair averages 32 at steps 5 and 6, weighed 3/32, 1/4, 5/16.
    const Line expected = {0, 0, 0, 0, 0, 12, 44, 72, 72, 44, 12, 0, 0, 0, 0, 0};
    EXPECT_EQ(filtered(impulse, true), expected);
}

TEST(ColourFilterTest, RunningFormClipsToTheOutputRange) {
    // 20000 is quarter level 5000, which clips to 2047 before the scaling back by 4. The top
    // output is therefore 8188, not 8191.
    EXPECT_EQ(filtered(Line(12, 20000), true)[6], 2047 * 4);
    EXPECT_EQ(filtered(Line(12, -20000), true)[6], -2048 * 4);
}

// Holds one pixel of three channels. The colour difference tests reuse it with Cr in g and Cb in
// b, since the line functions overwrite their inputs in place. The defaulted comparison and the
// stream operator below let gtest compare and print it.
struct Rgb {
    int32_t r;
    int32_t g;
    int32_t b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Runs a single pixel through toRgbLine, which writes R over y, G over p1 and B over p2. The
// parameters are taken by value, so the caller's numbers stay as they were.
Rgb toRgb(int32_t y, int32_t p1, int32_t p2, ColourNoise o = {0, 0, 0}) {
    toRgbLine(&y, &p1, &p2, o, 1);
    return {y, p1, p2};
}

TEST(ToRgbTest, NeutralInputStaysNeutralForEveryLevel) {
    // One line holding every luminance from -2^20 to 2^20.
    const int32_t n = (1 << 21) + 1;
    Line y(n);
    std::iota(y.begin(), y.end(), -(1 << 20));
    Line p1(n, 0);
    Line p2(n, 0);
    // toRgbLine overwrites its input, so the luminance is kept here to work out the expected
    // values. The clip comes after the scaling by 4, which is why the top value can be 8191
    // although it is no multiple of 4.
    const Line original = y;
    toRgbLine(y.data(), p1.data(), p2.data(), {0, 0, 0}, n);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t expected = std::clamp(4 * (original[i] >> 2), -512, 8191);
        // Failing on the first bad level keeps the log to one message instead of up to two
        // million.
        if (y[i] != expected || p1[i] != expected || p2[i] != expected) {
            FAIL() << "Y " << original[i] << " gives " << y[i] << ", " << p1[i] << ", " << p2[i];
        }
    }
}

TEST(ToRgbTest, ColourDifferencesAndOffsetsMoveTheirChannels) {
    EXPECT_EQ(toRgb(0, 0, 0), (Rgb{0, 0, 0}));
    // g = 100; P1 = 40, P2 = -40: h = 110, m = 90;
    // G = 4 * ((300 + 37 - ((67 + 220 + 1) >> 1) + 1) >> 1) = 4 * 97.
    EXPECT_EQ(toRgb(400, 40, -40), (Rgb{440, 388, 360}));
    // Offsets: R = 4(h - O0), B = 4(m - O2), G = 4((... - 2*O1 + 1) >> 1).
    EXPECT_EQ(toRgb(400, 0, 0, {10, 7, -5}), (Rgb{360, 372, 420}));
    // Quarter steps of the inputs are dropped.
    EXPECT_EQ(toRgb(403, 3, -1, {0, 0, 0}), toRgb(400, 0, -4));
    // Clipping to -512..8191.
    EXPECT_EQ(toRgb(40000, 0, 0), (Rgb{8191, 8191, 8191}));
    // The range is lopsided: dark values stop at -512, bright ones only at 8191. In the next check
    // a strong P1 drives red to the top, and green falls to the bottom because it is what remains
    // after red and blue are taken out.
    EXPECT_EQ(toRgb(-40000, 0, 0), (Rgb{-512, -512, -512}));
    EXPECT_EQ(toRgb(0, 40000, -40000), (Rgb{8191, -512, -512}));
}

TEST(ToneTest, LookUpIndexIsTheQuarterSampleAboveMidTable) {
    std::vector<int32_t> table(kToneTableSize);
    // With an identity table the output reveals which entry was read, times the factor 32 that
    // toneLine applies. The index is (v >> 2) + 2048, and the shift rounds down: -5 gives -2 and
    // so entry 2046, while -4 and -1 both give 2047.
    std::iota(table.begin(), table.end(), 0);
    const std::pair<int32_t, int32_t> cases[] = {
        {-512, 1920}, {8191, 4095}, {0, 2048},  {3, 2048},
        {4, 2049},    {-1, 2047},   {-4, 2047}, {-5, 2046},
    };
    for (auto [v, index] : cases) {
        int32_t sample = v;
        toneLine(&sample, table.data(), 1);
        EXPECT_EQ(sample, index * 32) << v;
    }
}

// Index of parameter L of each segment (1..9) in the curve words; the six parameters
// (L, H, M, E, D, C) follow it. Segments 7 to 9 keep their start word in front.
constexpr int kSegmentParams[] = {0, 1, 8, 14, 20, 26, 32, 39, 46, 53};

// Builds a curve that is zero apart from the start words and the parameters of one segment. Words
// 7, 38, 45 and 52 are the inputs at which segments 3, 7, 8 and 9 begin. The starts of segments 4
// to 6 (252, 480 and 828) are not set here because they are fixed and not part of the curve.
ToneCurve curveWithSegment(int segment, std::array<int16_t, 6> params) {
    ToneCurve t{};
    t[7] = 100;
    t[38] = 1000;
    t[45] = 1500;
    t[52] = 1800;
    std::copy(params.begin(), params.end(), t.begin() + kSegmentParams[segment]);
    return t;
}

TEST(ToneTest, SegmentsAreChosenByTheSignExtendedInput) {
    // Each segment returns its own number times ten, so the output names the segment that was
    // chosen. The cases sit on both sides of each boundary. Input 2048 reads as -2048 in twelve
    // bits and therefore falls into segment 1.
    ToneCurve t = curveWithSegment(1, {10, 0, 0, 0, 0, 0});
    for (int s = 1; s <= 9; ++s) {
        t[kSegmentParams[s]] = static_cast<int16_t>(10 * s);  // L; H = M = 0 make w = 0
    }
    const std::pair<int32_t, int> cases[] = {
        {-2048, 1}, {-1, 1},   {0, 2},    {99, 2},   {100, 3},  {251, 3},  {252, 4},
        {479, 4},   {480, 5},  {827, 5},  {828, 6},  {999, 6},  {1000, 7}, {1499, 7},
        {1500, 8},  {1799, 8}, {1800, 9}, {2047, 9}, {2048, 1}, {2057, 1},
    };
    for (auto [a, segment] : cases) {
        EXPECT_EQ(toneValue(t, a), 10 * segment) << a;
    }
}

TEST(ToneTest, SegmentArithmeticWithMasksAndSignExtensions) {
    struct Case {
        const char* what;
        int segment;
        std::array<int16_t, 6> params;  // L, H, M, E, D, C
        int16_t start;                  // t0 for segment 1 (ignored otherwise)
        int32_t a;
        int32_t expected;
    };
    // Segment 4 starts at 252, so input 300 gives d = 48 in nearly all of its rows. H = 512 makes
    // v equal to d, because 48 * 512 >> 9 = 48, which isolates the effect of D and of the final
    // clip at 511.
    const Case cases[] = {
        // d = 48, u = (48 * -3) >> 6 = -3, k = 97, t = 12, v = 1164 >> 9 = 2, w = 1.
        {"slope, shift and quarter run", 4, {-5, 100, -3, 1, 1, 1}, 0, 300, -4},
        // L = 1023 is -1, M = 511 is -1: u = -1, k = 2047, v = 48 * 2047 >> 9 = 191.
        {"ten- and nine-bit signs", 4, {1023, 0, 511, 0, 0, 0}, 0, 300, 190},
        // E picks >> 6 or >> 7: u = 48 or 24, v = 48 * u >> 9.
        {"E = 1", 4, {0, 0, 64, 1, 0, 0}, 0, 300, (48 * 48) >> 9},
        {"E = 0", 4, {0, 0, 64, 0, 0, 0}, 0, 300, (48 * 24) >> 9},
        {"D shifts w", 4, {0, 512, 0, 0, 2, 0}, 0, 300, 48 >> 2},
        {"clip high", 4, {511, 512, 0, 0, 0, 0}, 0, 300, 511},
        {"L = 512 is -512", 4, {512, 0, 0, 0, 0, 0}, 0, 252, -512},
        // Segment 1 from start -200: d = 100, v = 100 * 256 >> 9 = 50.
        {"negative input", 1, {10, 256, 0, 0, 0, 0}, -200, -100, 60},
        // a = 2050 is segment 1 by its sign-extended value, but d uses a itself: 2050 & 0x7FF.
        {"beyond mid-table", 1, {10, 256, 0, 0, 0, 0}, 0, 2050, 11},
        // The start 4101 is 5 after sign extension: d = 2045, quarter run 511, v = 255.
        {"start sign-extended", 1, {0, 256, 0, 0, 0, 1}, 4101, 2050, 255},
    };
    for (const Case& c : cases) {
        // The start word is written after the curve is built, as the helper leaves it at zero. It
        // has no effect on the segment 4 rows, whose input of 300 is measured from the fixed start
        // 252.
        ToneCurve t = curveWithSegment(c.segment, c.params);
        t[0] = c.start;
        EXPECT_EQ(toneValue(t, c.a), c.expected) << c.what;
    }
}

TEST(ToneTest, TableHoldsTheCurveFromMinus2048) {
    const ToneCurve t = curveWithSegment(4, {-5, 100, -3, 1, 1, 1});
    // -99999 lies outside the range of the curve, so an entry left unwritten cannot match. Entries
    // 1920 and 4095 are the lowest and highest that toneLine reads, and 4105 stands for input
    // 2057, past the point where the sign wraps.
    std::vector<int32_t> table(kToneTableSize, -99999);
    buildToneTable(t, table.data());
    for (int32_t i : {0, 1920, 2048, 2348, 4095, 4105}) {
        EXPECT_EQ(table[i], toneValue(t, i - 2048)) << i;
    }
    EXPECT_EQ(table[2348], -4);
}

// Returns the untouched red in r, Cr in g and Cb in b. The flag picks the plain form when true and
// the masked form when false.
Rgb toCrCb(int32_t r, int32_t g, int32_t b, bool plain) {
    toColourDifferenceLine(&r, &g, &b, plain, 1);
    return {r, g, b};
}

TEST(ColourDifferenceTest, GreyHasNoColourInBothForms) {
    // The bounds are the tone output range, -512 to 511 times 32. A step of 3 shares no factor
    // with 32, so the loop also meets values between the multiples of 32 that a real tone table
    // gives.
    for (int32_t v = -512 * 32; v <= 16352; v += 3) {
        for (bool plain : {true, false}) {
            const Rgb out = toCrCb(v, v, v, plain);
            if (out.g != 0 || out.b != 0 || out.r != v) {
                FAIL() << "grey " << v << (plain ? " plain" : " masked") << " gives " << out;
            }
        }
    }
}

TEST(ColourDifferenceTest, PlainAndMaskedFormsWeighTheChannels) {
    struct Case {
        Rgb in;
        bool plain;
        int32_t cr;
        int32_t cb;
    };
    // The plain rows show the weights: 512, -429 and -83 over 1024 for Cr, and -1376, -2720 and
    // 4096 over 8192 for Cb. Each set adds up to zero, which is why grey has no colour. The last
    // two rows push both differences into their clips.
    const Case cases[] = {
        {{1024, 0, 0}, true, 512, -1376 * 1024 / 8192},
        {{0, 0, 1000}, true, -83000 / 1024, 500},
        {{0, 1000, 0}, true, -429000 / 1024, -2720000 / 8192},
        // r = 32: E = -16 + 1 + 4 - 32 + 2 = -41; (-21 & ~1) * 8 + 8 = -168 -> -176.
        {{1024, 0, 0}, false, 512, -176},
        {{16352, -16384, -16384}, true, 4095, -4096},
        {{-16384, 16352, 16352}, false, -4096, 4095},
    };
    for (const Case& c : cases) {
        const Rgb out = toCrCb(c.in.r, c.in.g, c.in.b, c.plain);
        EXPECT_EQ(out.g, c.cr) << c.in << (c.plain ? " plain" : " masked");
        EXPECT_EQ(out.b, c.cb) << c.in << (c.plain ? " plain" : " masked");
        EXPECT_EQ(out.r, c.in.r);
    }
}

TEST(ColourDifferenceTest, MaskedFormGivesMultiplesOfSixteen) {
    // The fixed seed makes a failure repeatable. The lower clip, -4096, is itself a multiple of
    // 16, so only 4095 needs an exception below.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> sample(-512 * 32, 16352);
    for (int i = 0; i < 20000; ++i) {
        const Rgb out = toCrCb(sample(random), sample(random), sample(random), false);
        for (int32_t v : {out.g, out.b}) {
            ASSERT_GE(v, -4096);
            ASSERT_LE(v, 4095);
            // Only the clip at the top edge leaves the grid.
            ASSERT_TRUE(v % 16 == 0 || v == 4095) << v;
        }
    }
}

TEST(SaturationTest, TableFollowsCentreSlopesRiseAndCap) {
    // Mx 255, s1 2, s2 4, C 100, Q 128, P 200, S 16.
    ColourSystemLevels s = {255, 2, 4, 100, 128, 200, 16};
    std::vector<int32_t> table(kSaturationTableSize);
    buildSaturationTable(s, table.data());
    // The shift rounds down, so below the centre -100 >> 4 is -7 and the gain rises to 135. Above
    // it, entry 150 gives 128 - 12 = 116, and entry 220 gives 128 - 30 + 5 = 103.
    EXPECT_EQ(table[50], 128 - ((2 * -50) >> 4));       // below the centre: s1
    EXPECT_EQ(table[100], 128);                         // at the centre
    EXPECT_EQ(table[150], 128 - ((4 * 50) >> 4));       // above: s2
    EXPECT_EQ(table[220], 128 - ((4 * 120) >> 4) + 5);  // rise (20 * 16) >> 6 beyond P
    s[0] = 120;                                         // cap
    buildSaturationTable(s, table.data());
    EXPECT_EQ(table[50], 120);
    s = {255, 15, 15, 0, 10, 255, 0};  // steep fall clips at 0
    buildSaturationTable(s, table.data());
    EXPECT_EQ(table[255], 0);
    EXPECT_EQ(table[0], 10);
    // Only the low bytes and nibbles count; bit 8 of i - C decides the side, so a centre
    // beyond the table (C = 300, i = 0: -300 has bit 8 clear) uses s2.
    s = {0x1FF, 0x12, 0x13, 300, 0x180, 0x1FF, 0x40};
    // The masked values are slopes 2 and 3, base 128 and cap 255, while the centre keeps its full
    // 300. Entry 0 is 128 + 57 = 185 with s2; s1 would give 166, so the check tells the two sides
    // apart.
    buildSaturationTable(s, table.data());
    EXPECT_EQ(table[0], std::min(std::clamp(0x80 - ((3 * -300) >> 4), 0, 255), 0xFF));
}

TEST(SaturationTest, LargestDifferenceChoosesTheGain) {
    std::vector<int32_t> table(kSaturationTableSize, 0);
    // A gain of 128 stands for one and 64 for a half. The entry is the larger magnitude of the two
    // differences divided by 32, so only -4096 reaches entry 128, and both differences then share
    // that gain.
    table[127] = 128;
    table[128] = 64;
    struct Case {
        int32_t cr;
        int32_t cb;
        bool plain;
        int32_t crOut;
        int32_t cbOut;
    };
    const Case cases[] = {
        {4095, 0, true, 4095, 0},     {-5, -4095, true, -5, -4095},
        {4095, 100, false, 4064, 96},  // (((v >> 4) * 128) >> 3) & ~31
        {-4096, 0, true, -2048, 0},    // n = 128
        {4064, 0, true, 0, 0},         // n = 127 needs |v| >= 4064: 4064 / 32 = 127
        {4063, 0, true, 0, 0},         // n = 126
    };
    table[126] = 0;
    for (const Case& c : cases) {
        int32_t cr = c.cr;
        int32_t cb = c.cb;
        saturationLine(&cr, &cb, table.data(), c.plain, 1);
        // 4064 is the smallest magnitude that reaches entry 127, so it keeps its value, while 4063
        // falls to entry 126 and becomes zero. This row is checked here and leaves the loop before
        // the general comparison.
        if (c.cr == 4064) {
            EXPECT_EQ(cr, 4064) << "n 127 keeps it";
            continue;
        }
        EXPECT_EQ(cr, c.crOut) << c.cr << "," << c.cb;
        EXPECT_EQ(cb, c.cbOut) << c.cr << "," << c.cb;
    }
}

TEST(HueTest, EachDifferenceLeansOnTheOtherOldOne) {
    const HueMix m = {10, 20, 30, 5};
    struct Case {
        int32_t cr;
        int32_t cb;
        int32_t crOut;
        int32_t cbOut;
    };
    // Both sums use the values from before the step. In the first row Cr becomes 131 and Cb 207;
    // had Cb been mixed with the new Cr, it would be 210.
    const Case cases[] = {
        {100, 200, 100 + 8 * 20 * 200 / 1024, 200 + 8 * 10 * 100 / 1024},
        // Negative Cb uses m1 + m3, negative Cr m0 + m2; quotients truncate toward zero.
        {100, -200, 100 + 8 * 25 * -200 / 1024, -200 + 8 * 10 * 100 / 1024},
        {-100, 200, -100 + 8 * 20 * 200 / 1024, 200 + 8 * 40 * -100 / 1024},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t cr = c.cr;
        int32_t cb = c.cb;
        hueLine(&cr, &cb, m, 1);
        EXPECT_EQ(cr, c.crOut) << c.cr << "," << c.cb;
        EXPECT_EQ(cb, c.cbOut) << c.cr << "," << c.cb;
    }
    // Pins one expected value as a plain number: -40000 / 1024 truncates to -39, giving 61, where
    // rounding down would give 60.
    EXPECT_EQ(100 + 8 * 25 * -200 / 1024, 61);
}

// Matrix luma on port 0, chroma suppression's colour differences on ports 0 and 1.
struct ColourRig {
    LineSource matrix;
    LineSource chroma;
    ColorSystemStage stage;

    ColourRig(int32_t width, int32_t outputMode, testing::Sample luma, testing::Sample chromas)
        : matrix(kind::kMatrix4x3, 3, width, std::move(luma)),
          chroma(kind::kChromaSuppress, 3, width, std::move(chromas)),
          stage(stage_name::kColorSystem, width, 10, outputMode, testState()) {
        EXPECT_EQ(stage.connect(&chroma), RESULT_OK);
        EXPECT_EQ(stage.connect(&matrix), RESULT_OK);
    }
};

struct ColorSystemStageTest : ::testing::Test {
    CleanState clean;
};

TEST_F(ColorSystemStageTest, StandardProcessingStopsAfterTheColourDifferences) {
    testState().processingMode = 1;
    for (int32_t mode : {1, 2}) {
        // The inputs 400, 40 and -40 become 440, 388 and 360, as in the ToRgb test. The other
        // ports carry 1, 2 and 99999, so reading a wrong port would change the result. Neither
        // table is needed in this mode, and both pointers stay null.
        ColourRig rig(12, mode, perPort({400, 1, 2}), perPort({40, -40, 99999}));
        ASSERT_EQ(rig.stage.prime(3), 0);
        int32_t r = 440;
        int32_t g = 388;
        int32_t b = 360;
        toColourDifferenceLine(&r, &g, &b, mode == 2, 1);
        EXPECT_EQ(lineAt(rig.stage, 0, 0), Line(12, 440));
        EXPECT_EQ(lineAt(rig.stage, 0, 1), Line(12, g));
        EXPECT_EQ(lineAt(rig.stage, 0, 2), Line(12, b));
        EXPECT_EQ(rig.stage.toneTable(), nullptr);
        EXPECT_EQ(rig.stage.saturationTable(), nullptr);
    }
}

TEST_F(ColorSystemStageTest, FullProcessingRunsTheStepsInOrder) {
    DevelopState& s = testState();
    const ToneCurve tone = curveWithSegment(4, {-5, 100, -3, 1, 1, 1});
    std::copy(tone.begin(), tone.end(), s.toneCurve);
    const ColourSystemLevels levels = {255, 2, 4, 100, 128, 200, 16};
    std::copy(levels.begin(), levels.end(), s.colourSystemLevels);
    const HueMix hue = {10, 20, 30, 5};
    std::copy(hue.begin(), hue.end(), s.hueMix);
    s.colourSystemNoise[0] = 3;
    s.colourSystemNoise[1] = -2;
    s.colourSystemNoise[2] = 1;
    s.colourSystemSelect = 0x10000;  // low 16 bits 0: the nine-tap filter

    const int32_t w = 14;
    Line luma(w);
    Line cr(w);
    Line cb(w);
    // The three lines differ in slope and sign, so a swapped plane, a skipped step or a changed
    // order alters the result. Constant lines would hide the filter.
    for (int32_t x = 0; x < w; ++x) {
        luma[x] = 300 * x - 700;
        cr[x] = (x % 3) * 500 - 400;
        cb[x] = 900 - 150 * x;
    }
    for (int32_t mode : {1, 2}) {
        ColourRig rig(w, mode, rows({luma, luma, luma}), rows({cr, cb, cb}));
        ASSERT_EQ(rig.stage.prime(0), 0);

        // The same steps by hand.
        Line r = filtered(luma, false);
        Line g = filtered(cr, false);
        Line b = filtered(cb, false);
        toRgbLine(r.data(), g.data(), b.data(), {3, -2, 1}, w);
        std::vector<int32_t> toneTable(kToneTableSize);
        buildToneTable(tone, toneTable.data());
        // One table serves all three planes. It has to come before the colour differences, since
        // they expect samples already scaled by 32; saturation and hue then change only g and b.
        for (Line* plane : {&r, &g, &b}) {
            toneLine(plane->data(), toneTable.data(), w);
        }
        toColourDifferenceLine(r.data(), g.data(), b.data(), mode == 2, w);
        std::vector<int32_t> saturation(kSaturationTableSize);
        buildSaturationTable(levels, saturation.data());
        saturationLine(g.data(), b.data(), saturation.data(), mode == 2, w);
        hueLine(g.data(), b.data(), hue, w);

        EXPECT_EQ(lineAt(rig.stage, 0, 0), r) << mode;
        EXPECT_EQ(lineAt(rig.stage, 0, 1), g) << mode;
        EXPECT_EQ(lineAt(rig.stage, 0, 2), b) << mode;
        ASSERT_NE(rig.stage.toneTable(), nullptr);
        EXPECT_TRUE(std::equal(toneTable.begin(), toneTable.end(), rig.stage.toneTable()));
    }
}

TEST_F(ColorSystemStageTest, TablesAreBuiltOncePerRun) {
    DevelopState& s = testState();
    s.toneCurve[20] = 100;  // segment 4: L = 100
    s.colourSystemLevels[0] = 255;
    s.colourSystemLevels[4] = 128;
    ColourRig rig(10, 2, flat(1200), flat(0));
    ASSERT_EQ(rig.stage.prime(0), 0);
    // Luma 1200 with no chroma gives input 300, which lies in segment 4 and returns L = 100, so
    // port 0 holds 3200. The changes below would give 6400 if step() rebuilt the tone table. Port
    // 0 is red, which saturation and hue do not touch.
    const int32_t first = lineAt(rig.stage, 0, 0)[5];
    s.toneCurve[20] = 200;
    s.colourSystemLevels[4] = 0;
    ASSERT_EQ(rig.stage.step(1), 0);
    EXPECT_EQ(lineAt(rig.stage, 0, 0)[5], first);
    EXPECT_EQ(lineAt(rig.stage, 0, 0)[5], 100 * 32);
}

TEST_F(ColorSystemStageTest, BothUpstreamStagesAreRequired) {
    LineSource matrix(kind::kMatrix4x3, 3, 10, flat(0));
    LineSource chroma(kind::kChromaSuppress, 3, 10, flat(0));
    // A single connection is accepted, and the missing partner is reported only by prime(), as 96,
    // whichever of the two is absent. Kind and output mode can be read even after that failure.
    ColorSystemStage noChroma(stage_name::kColorSystem, 10, 10, 1, testState());
    EXPECT_EQ(noChroma.connect(&matrix), RESULT_OK);
    EXPECT_EQ(noChroma.prime(0), 96);
    ColorSystemStage noMatrix(stage_name::kColorSystem, 10, 10, 1, testState());
    EXPECT_EQ(noMatrix.connect(&chroma), RESULT_OK);
    EXPECT_EQ(noMatrix.prime(0), 96);
    EXPECT_EQ(noMatrix.kind(), 15);
    EXPECT_EQ(noMatrix.outputMode(), 1);
}

TEST_F(ColorSystemStageTest, AnyParametersAndSamplesStayInTheirRanges) {
    testing::RandomWords words(5);
    for (int run = 0; run < 60; ++run) {
        DevelopState& s = testState();
        words.fill(s.toneCurve);
        words.fill(s.colourSystemLevels);
        words.fill(s.colourSystemNoise);
        words.fill(s.hueMix);
        s.colourSystemSelect = words.next() * 3;
        // The remainders by 3 and by 2 vary independently, so both processing modes meet both
        // output modes. The sample seeds, run and run + 100, never coincide within 60 runs.
        s.processingMode = static_cast<int16_t>(run % 3 == 0 ? 1 : 0);
        const int32_t mode = 1 + run % 2;
        ColourRig rig(13, mode, testing::wildSamples(run), testing::wildSamples(run + 100));
        ASSERT_EQ(rig.stage.prime(0), 0);
        for (int32_t line = 1; line < 4; ++line) {
            ASSERT_EQ(rig.stage.step(line), 0);
        }
        const Line red = lineAt(rig.stage, 0, 0);
        const bool toned = s.processingMode == 0;
        for (int32_t v : red) {
            ASSERT_GE(v, toned ? -512 * 32 : -512);
            ASSERT_LE(v, toned ? 511 * 32 : 8191);
        }
        // The colour differences are bounded only where the stage stops right after their clip. In
        // full processing the saturation gain and the hue mix still follow it, so that range is
        // not asserted there.
        if (!toned) {
            for (int port : {1, 2}) {
                for (int32_t v : lineAt(rig.stage, 0, port)) {
                    ASSERT_GE(v, -4096);
                    ASSERT_LE(v, 4095);
                }
            }
        }
    }
}

TEST_F(ColorSystemStageTest, TablesWithoutMemoryFailOnlyWhenNeeded) {
    // The refusal lasts until the end of the test and covers both rigs. Standard processing builds
    // no tables and primes normally; full processing needs them, so prime() returns 3 and leaves
    // the tone table pointer null.
    testing::AllocationFailureScope refusal;
    testState().processingMode = 1;
    ColourRig standard(10, 1, flat(100), flat(0));
    EXPECT_EQ(standard.stage.prime(0), 0);
    testState().processingMode = 0;
    ColourRig full(10, 1, flat(100), flat(0));
    EXPECT_EQ(full.stage.prime(0), 3);
    EXPECT_EQ(full.stage.toneTable(), nullptr);
}

}  // namespace
}  // namespace rawmill
