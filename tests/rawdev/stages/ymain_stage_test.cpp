/*
 * Pins down the luminance output step with hand-computed numbers, from its lookup tables up to a
 * connected stage. The table tests build gain and darkening tables from small word arrays and read
 * entries on both sides of a knee or limit. The line tests feed simple tables into the line
 * functions, so that an output value shows which entry, clip and rounding were used. The stage
 * tests put line sources in place of the upstream stages, connect them, prime, and only then read
 * a line. The processing mode in the shared test state decides whether the colour input is
 * required.
 */
#include "stages/ymain_stage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "apc_test_support.h"
#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"
#include "stages/rgb_output_stage.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

using Q = std::array<int16_t, kApertureGainWords>;

// The default v of 256 is unity gain, so tests that leave it out read the segment values unscaled.
std::vector<uint16_t> gainTable(const Q& q, int32_t v = 256) {
    std::vector<uint16_t> table(kApertureGainEntries);
    buildApertureGainTable(q.data(), v, table.data());
    return table;
}

// Three flat segments 100, 200, 300 split at K1 (from q9) and K2 = 512 (q10 = 20).
Q flatSegments(int16_t q9) {
    // The words not set here stay zero, which leaves the segments without slope and the ramp and
    // roll-off switched off. A test then turns on one effect at a time by changing a single word.
    Q q{};
    q[0] = 100;
    q[7] = 200;
    q[8] = 300;
    q[9] = q9;
    q[10] = 20;
    return q;
}

TEST(ApertureGainTableTest, FirstKneeFromQ9) {
    struct Case {
        int16_t q9;
        int k1;
    };
    // K1 does not grow steadily with q9: 7 gives 384 while 8 gives 32. Reading the entries at K1 -
    // 1 and K1 fixes the knee exactly, because the step from 100 to 200 must fall between them.
    for (const Case c : {Case{8, 32}, Case{7, 384}, Case{0, 160}, Case{12, 96}}) {
        const auto t = gainTable(flatSegments(c.q9));
        EXPECT_EQ(t[c.k1 - 1], 100) << "q9=" << c.q9;
        EXPECT_EQ(t[c.k1], 200) << "q9=" << c.q9;
        EXPECT_EQ(t[511], 200);
        EXPECT_EQ(t[512], 300);
        EXPECT_EQ(t[1023], 300);
    }
}

// The third segment is written from K2 on even when K2 lies before K1. With K2 = 64 and K1 = 384
// it replaces the rest of the first segment and the whole second one, so 200 appears nowhere and
// entry 500 is 300.
TEST(ApertureGainTableTest, SecondKneeBeforeFirstOverwritesFromIt) {
    Q q = flatSegments(7);  // K1 = 384
    q[10] = -10;            // K2 = 64
    const auto t = gainTable(q);
    EXPECT_EQ(t[63], 100);
    EXPECT_EQ(t[64], 300);
    EXPECT_EQ(t[500], 300);
}

TEST(ApertureGainTableTest, SlopesTruncateTowardZeroAndWrapUnsigned) {
    Q q = flatSegments(7);
    q[1] = 1;  // -i / 16
    auto t = gainTable(q);
    // -15 / 16 truncates to 0 and leaves 100, whereas a right shift would floor to -1 and give 99.
    // Entry 16 is the first to lose a full step.
    EXPECT_EQ(t[15], 100);
    EXPECT_EQ(t[16], 99);
    q[0] = -1;
    q[1] = 0;
    t = gainTable(q);
    EXPECT_EQ(t[0], 65535);  // -1 stored modulo 65536
    // The overall gain halves: (128 * 100) / 256; (128 * -1) / 256 truncates to 0.
    t = gainTable(flatSegments(7), 128);
    EXPECT_EQ(t[0], 50);
    q = flatSegments(7);
    q[0] = -1;
    // The negative level separates division from shifting here too: -128 / 256 is 0, while -128 >>
    // 8 would be -1 and be stored as 65535.
    EXPECT_EQ(gainTable(q, 128)[0], 0);
}

TEST(ApertureGainTableTest, RampLimitsTheDarkestLevels) {
    Q q = flatSegments(7);
    q[4] = 1;  // R = 16: limits 0, 16, 32, ... while below the table
    const auto t = gainTable(q);
    // The ramp is an upper limit, not a replacement. At j = 6 it allows 96, which is below the
    // flat 100 and wins; at j = 7 it would allow 112, so the table value stays.
    for (int j = 0; j < 7; ++j) {
        EXPECT_EQ(t[j], 16 * j) << j;
    }
    EXPECT_EQ(t[7], 100);
}

TEST(ApertureGainTableTest, RollOffLowersTheBrightestLevels) {
    Q q{};
    q[0] = q[7] = q[8] = 100;
    q[9] = 7;
    q[10] = 20;
    q[5] = 1;  // F = -4, N = 1024
    auto t = gainTable(q);
    // The roll-off takes the lower of the table value and 1024 - j. Entry 925 is the first where
    // that is smaller, 99 against 100; at 924 both are 100.
    for (int j : {1023, 1000, 925}) {
        EXPECT_EQ(t[j], 1024 - j) << j;
    }
    EXPECT_EQ(t[924], 100);

    q[6] = 4;  // N = 896: zero above, roll-off from there
    t = gainTable(q);
    EXPECT_EQ(t[1023], 0);
    EXPECT_EQ(t[897], 0);
    EXPECT_EQ(t[896], 0);
    // The distance now counts from N = 896, so entry 850 becomes 896 - 850 = 46, and at 796 the
    // distance reaches the flat 100 again.
    EXPECT_EQ(t[850], 46);
    EXPECT_EQ(t[796], 100);

    q[6] = -10;  // N = 448 <= 512: only the zeroing
    t = gainTable(q);
    EXPECT_EQ(t[449], 0);
    // A roll-off from N = 448 would make this entry 448 - 448 = 0. The unchanged 100 shows that it
    // is skipped and that the zeroing starts one entry above N.
    EXPECT_EQ(t[448], 100);
}

// Runs its meaning under the sanitizers: no write outside the table, no signed overflow.
TEST(ApertureGainTableTest, ExtremeWordsStayInsideTheTable) {
    for (int16_t extreme : {int16_t{-32768}, int16_t{32767}}) {
        Q q;
        q.fill(extreme);
        // Words 4 and 5 get small values so that the ramp and roll-off run, while the knees,
        // levels and overall gain stay extreme.
        for (int16_t form : {1, 2, 3}) {
            q[4] = form;
            q[5] = form;
            const auto t = gainTable(q, extreme);
            EXPECT_EQ(t.size(), 1024u);
        }
    }
}

// A low half of 1 gives 256 whatever the high half holds. Otherwise the high half is the gain and
// is read as signed: 0x0080 is 128 and 0xFFFF is -1.
TEST(OverallApertureGainTest, LowHalfOneMeansUnity) {
    EXPECT_EQ(overallApertureGain(1), 256);
    EXPECT_EQ(overallApertureGain(0x00800001), 256);
    EXPECT_EQ(overallApertureGain(0x00800000), 128);
    EXPECT_EQ(overallApertureGain(static_cast<int32_t>(0xFFFF0002u)), -1);
}

TEST(LumaDarkeningTableTest, RisesFromTheStartLevelWithinItsRange) {
    const uint16_t words[5] = {100, 10, 50, 4, 33};  // shift 33 mod 32 = 1
    int16_t table[kLumaDarkeningEntries];
    buildLumaDarkeningTable(words, table);
    EXPECT_EQ(table[0], 80);    // below the base: clipped up
    EXPECT_EQ(table[100], 80);  // the start level
    // Worked out, (3840 - 3200) / 16 = 40, shifted right by 1 gives 20, so the entry is 100. Entry
    // 0 would be 80 - 100 = -20 by the same formula, hence the clip to the base of 8 * 10.
    EXPECT_EQ(table[120], 80 + (((8 * 4 * 120 - 8 * 100 * 4) / 16) >> 1));
    EXPECT_EQ(table[255], 80 + (((8 * 4 * 255 - 8 * 100 * 4) / 16) >> 1));
    const uint16_t steep[5] = {0, 10, 50, 400, 0};
    buildLumaDarkeningTable(steep, table);
    // The unclipped value would be 80 + 51000. The range word counts from the base, so the top is
    // 8 * 10 + 8 * 50 = 480.
    EXPECT_EQ(table[255], 480);  // the top of the range
}

TEST(LumaDarkeningTableTest, WordsReadUnsigned) {
    // A start level of 0x8000 is 32768: every entry lies below it and takes the base.
    const uint16_t words[5] = {0x8000, 10, 50, 1, 0};
    int16_t table[kLumaDarkeningEntries];
    buildLumaDarkeningTable(words, table);
    // Had the start been read as signed -32768, this entry would rise far above the range and end
    // at its top, 480.
    EXPECT_EQ(table[255], 80);
}

TEST(YMainPlainTest, BothFormsOnTheThirteenBitScale) {
    const std::vector<int32_t> toned{-300, -7, 0, 300, 8 * 4096, 65535, 80000};
    std::vector<int32_t> y16(toned.size()), y8(toned.size());
    // The 16-bit form divides by 8 and clips at 8191: 300 gives 37. The 8-bit form first drops to
    // 0..255 and then multiplies by 32, so 300 gives 1 * 32 and the largest result is 255 * 32 =
    // 8160.
    ymainPlainLine(toned.data(), true, y16.data(), static_cast<int>(toned.size()));
    ymainPlainLine(toned.data(), false, y8.data(), static_cast<int>(toned.size()));
    EXPECT_EQ(y16, (std::vector<int32_t>{0, 0, 0, 37, 4096, 8191, 8191}));
    EXPECT_EQ(y8, (std::vector<int32_t>{0, 0, 0, 32, 4096, 8160, 8160}));
}

// Owns the input lines of one ymainApertureLine call, which receives bare pointers. The length of
// toned sets the width, so the other vectors must hold at least as many columns.
struct ApertureLine {
    std::vector<int32_t> h0, h1, v, r, level, toned;
};

std::vector<int32_t> apertureY(const ApertureLine& in, const std::vector<uint16_t>& pos,
                               const std::vector<uint16_t>& neg, bool sixteenBit) {
    std::vector<int32_t> y(in.toned.size());
    ymainApertureLine({in.h0.data(), in.h1.data(), in.v.data(), in.r.data()}, in.level.data(),
                      in.toned.data(), pos.data(), neg.data(), sixteenBit, y.data(),
                      static_cast<int>(y.size()));
    return y;
}

// Puts the whole signal sum into h0 and zeros the other three signals, so a test can choose the
// sum directly.
ApertureLine flatLine(int width, int32_t sum, int32_t level, int32_t toned) {
    ApertureLine in;
    in.h0.assign(width, sum);
    in.h1.assign(width, 0);
    in.v.assign(width, 0);
    in.r.assign(width, 0);
    in.level.assign(width, level);
    in.toned.assign(width, toned);
    return in;
}

TEST(YMainApertureTest, SignChoosesTheTableAndShiftsFloor) {
    const std::vector<uint16_t> pos(kApertureGainEntries, 2048), neg(kApertureGainEntries, 1024);
    struct Case {
        int32_t sum, toned;
        bool sixteenBit;
        int32_t expected;
    };
    // The negative toned values keep the result under the output limit so that the clip of the
    // correction itself shows. In the 8-bit case, 511 - 300 = 211 appears, while an unclipped 1024
    // - 300 would end at 255. In the 16-bit case the clip makes a difference of just one.
    const Case cases[] = {
        {100, 256 * 50, false, 50 + 200},        // positive: 2048 / 1024
        {-100, 256 * 150, false, 150 - 100},     // negative table
        {-1, 256 * 150, false, 149},             // -1024 >> 10 is -1
        {12000, 0, false, 255},                  // the sum clips at 4095, then 511
        {512, -256 * 300, false, 511 - 300},     // 512 * 2048 >> 10 = 1024, clipped to 511
        {256, -8 * 10000, true, 16383 - 10000},  // 256 * 2048 >> 5 = 16384, clipped to 16383
        {-1, 8 * 100, true, 100 - 32},           // -1024 >> 5
        {0, 8 * 8191 + 7, true, 8191},
    };
    for (const Case& c : cases) {
        // Six equal columns run both the edge rule and the smoothed interior, and both must agree
        // on a flat line.
        const auto y = apertureY(flatLine(6, c.sum, 0, c.toned), pos, neg, c.sixteenBit);
        for (int32_t value : y) {
            EXPECT_EQ(value, c.expected) << "sum " << c.sum << " toned " << c.toned;
        }
    }
}

TEST(YMainApertureTest, FourSignalsAreSummed) {
    // A gain of 1024 cancels the shift by 10, so the output is the plain sum 10 + 20 + 30 - 15.
    const std::vector<uint16_t> gain(kApertureGainEntries, 1024);
    ApertureLine in = flatLine(5, 10, 0, 0);
    in.h1.assign(5, 20);
    in.v.assign(5, 30);
    in.r.assign(5, -15);
    EXPECT_EQ(apertureY(in, gain, gain, false)[2], 45);
}

TEST(YMainApertureTest, LevelIsSmoothedInsideOnly) {
    std::vector<uint16_t> pos(kApertureGainEntries);
    for (int k = 0; k < kApertureGainEntries; ++k) {
        pos[k] = static_cast<uint16_t>(k);
    }
    ApertureLine in = flatLine(7, 1024, 0, 0);
    // Interior columns index the table with the five-column mean weighted 1, 2, 2, 2, 1 over 8.
    // Column 2 gives 1000 / 8 = 125 and column 3 gives 616 / 8 = 77. The two outermost columns on
    // each side lack a full neighbourhood and use their own level.
    in.level = {200, 200, 200, 0, 0, 16, 16};
    const auto y = apertureY(in, pos, pos, false);
    // Column x gets (1024 * k) >> 10 = k.
    EXPECT_EQ(y[0], 200);  // edge columns take their own level
    EXPECT_EQ(y[1], 200);
    EXPECT_EQ(y[2], (200 + 400 + 400 + 0 + 0) / 8);
    EXPECT_EQ(y[3], (200 + 400 + 0 + 0 + 16) / 8);
    EXPECT_EQ(y[4], (200 + 0 + 0 + 32 + 16) / 8);
    EXPECT_EQ(y[5], 16);
    EXPECT_EQ(y[6], 16);
}

TEST(YMainDarkenTest, ThresholdsAndScales) {
    std::vector<int16_t> ramp(kLumaDarkeningEntries), zero(kLumaDarkeningEntries, 0);
    for (int i = 0; i < kLumaDarkeningEntries; ++i) {
        ramp[i] = static_cast<int16_t>(i);
    }
    std::vector<int16_t> flat(kLumaDarkeningEntries, 256);
    struct Case {
        const std::vector<int16_t>* blue;
        const std::vector<int16_t>* red;
        uint16_t y0, y6;
        // The chroma order is cr, cb, while the tables and thresholds come blue first. Blue with
        // y0 acts on cb, and red with y6 acts on cr.
        int32_t cr, cb, y;
        bool sixteenBit;
        int32_t expected;
    };
    // Codes 3 and 4 both give a threshold of 128, and code 2 gives 64: then Eb = 192 - 64 = 128
    // and the darkening doubles to 32. Code 6 lies high enough that a chroma of 192 has no effect.
    const Case cases[] = {
        // Y0 = 3 means a threshold of 128: Eb = 64, (256 * 64 / 128) / 8 = 16.
        {&flat, &zero, 3, 0, 0, 192, 4000, true, 4000 - 16},
        {&flat, &zero, 4, 0, 0, 192, 4000, true, 4000 - 16},
        {&flat, &zero, 2, 0, 0, 192, 4000, true, 4000 - 32},
        // Below the threshold nothing changes.
        {&flat, &flat, 6, 6, 192, 192, 4000, true, 4000},
        // The 8-bit form indexes by Y and lifts it by 32.
        {&ramp, &zero, 0, 0, 0, 128, 100, false, 3200 - 12},
        // The 16-bit form indexes by Y / 32.
        {&ramp, &zero, 0, 0, 0, 128, 3200, true, 3200 - 12},
        // Red through its own table and threshold.
        {&zero, &flat, 0, 1, 96, 0, 4000, true, 4000 - 16},
        // Never below 0.
        {&flat, &flat, 0, 0, 100000, 100000, 10, true, 0},
    };
    for (const Case& c : cases) {
        // The line is darkened in place, so the const case needs a copy.
        int32_t y = c.y;
        ymainDarkenLine(&c.cr, &c.cb, c.blue->data(), c.red->data(), darkeningThreshold(c.y0),
                        darkeningThreshold(c.y6), c.sixteenBit, &y, 1);
        EXPECT_EQ(y, c.expected) << "cr " << c.cr << " cb " << c.cb << " y " << c.y;
    }
}

TEST(YMainDarkenTest, NegativeProductsDivideTowardZero) {
    const std::vector<int16_t> minus(kLumaDarkeningEntries, -3), zero(kLumaDarkeningEntries, 0);
    const int32_t cr = 0, cb = 300;
    int32_t y = 4000;
    // (-3 * 300) / 128 = -7, -7 / 8 = 0: nothing changes (shifts would add 1).
    ymainDarkenLine(&cr, &cb, minus.data(), zero.data(), 0, 0, true, &y, 1);
    EXPECT_EQ(y, 4000);
}

// ---- the component ----

using YMainStageTest = testing::DevelopStateTest;

TEST_F(YMainStageTest, StandardProcessingGivesAProperlyExposedEightBitPicture) {
    testState().processingMode = 1;
    const int width = 6;
    // Tone-curved luminance of mid grey: 8 times 4096 on the 13-bit scale.
    testing::LineSource mix(kind::kYMix, 3, width, testing::flat(8 * 4096));
    testing::LineSource colour(kind::kColorSystem, 3, width, testing::flat(0));
    testing::LineSource h(kind::kHApc, 2, width, testing::flat(0));
    testing::LineSource r(kind::kRApc, 3, width, testing::flat(0));
    testing::LineSource v(kind::kVApc, 1, width, testing::flat(0));
    PictureGeometry geometry{};
    // The geometry holds the index of the last column, not a count, hence the minus one.
    geometry.word[PictureGeometry::kLastColumn] = width - 1;
    for (int32_t sampleWidth : {1, 2}) {
        YMainStage ymain("YMain Procs", width, 1, 0, sampleWidth == 2 ? 2 : 1, testState());
        for (Component* input : std::initializer_list<Component*>{&mix, &colour, &h, &r, &v}) {
            ASSERT_EQ(ymain.connect(input), 0);
        }
        RgbOutputStage out("LastStage - RGB出力回路", width, 1, sampleWidth, geometry);
        EXPECT_EQ(out.connect(&colour), RESULT_OK);
        EXPECT_EQ(out.connect(&ymain), RESULT_OK);
        ASSERT_EQ(out.prime(0), RESULT_OK);
        // The line is read only after prime has succeeded, and it holds three interleaved samples
        // per column.
        const int32_t* rgb = out.outputLine(0, 0);
        const int32_t mid = sampleWidth == 1 ? 128 : 32775;  // half scale plus the 16-bit offset
        for (int i = 0; i < 3 * width; ++i) {
            EXPECT_EQ(rgb[i], mid) << "sample width " << sampleWidth << " sample " << i;
        }
    }
}

// An incomplete set of inputs is accepted by connect and refused only by prime. Each block builds
// a fresh stage, so no connection carries over.
TEST_F(YMainStageTest, MissingInputs) {
    const int width = 6;
    testing::LineSource mix(kind::kYMix, 3, width, testing::flat(8000));
    testing::LineSource h(kind::kHApc, 2, width, testing::flat(0));
    testing::LineSource r(kind::kRApc, 3, width, testing::flat(0));
    testing::LineSource v(kind::kVApc, 1, width, testing::flat(0));
    {
        YMainStage stage("YMain Procs", width, 1, 0, 2, testState());
        EXPECT_EQ(stage.connect(&mix), RESULT_OK);
        EXPECT_EQ(stage.connect(&h), RESULT_OK);
        EXPECT_EQ(stage.connect(&r), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_BAD_PARAMETER);  // no V-APC
    }
    {
        YMainStage stage("YMain Procs", width, 1, 0, 2, testState());
        for (Component* input : std::initializer_list<Component*>{&mix, &h, &r, &v}) {
            EXPECT_EQ(stage.connect(input), RESULT_OK);
        }
        EXPECT_EQ(stage.prime(0), RESULT_BAD_PARAMETER);  // full processing needs the colour
    }
    {
        // This block has to stay last: the mode remains set in the shared state, and the block
        // above expects full processing.
        testState().processingMode = 1;
        YMainStage stage("YMain Procs", width, 1, 0, 2, testState());
        for (Component* input : std::initializer_list<Component*>{&mix, &h, &r, &v}) {
            EXPECT_EQ(stage.connect(input), RESULT_OK);
        }
        EXPECT_EQ(stage.prime(0), RESULT_OK);  // standard processing does not
        // With zero aperture signals only the toned value is left: 8000 / 8 = 1000 in the 16-bit
        // form.
        EXPECT_EQ(stage.outputLine(0, 0)[0], 1000);
    }
}

}  // namespace
}  // namespace rawmill
