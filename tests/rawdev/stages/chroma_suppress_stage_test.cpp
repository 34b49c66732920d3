/*
 * Checks how parameter words and a strength become a suppression curve, and how the stage uses
 * that curve to scale two colour differences. The curve tests call the builder directly and trace
 * its segments, knees and strength compression. The stage tests write the words into the shared
 * test state, connect three sources, prime, and read red, blue and luma from ports 0, 1 and 2.
 * Priming builds the curve once and keeps it, so words and strength must be set before the first
 * successful prime. A last test compares the fast line function with its plain reference.
 */
#include "stages/chroma_suppress_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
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

using Curve = std::vector<int32_t>;

// Fills the curve with -999 first. Built curves hold no negative values, so a remaining -999 marks
// an entry the builder skipped, or a curve it refused to touch.
Curve build(const ChromaSuppressWords& p, float strength, int32_t* result = nullptr) {
    Curve curve(kSuppressionLevels, -999);
    const int32_t r = buildSuppressionCurve(p, strength, curve.data());
    if (result != nullptr) {
        *result = r;
    }
    return curve;
}

// Knee at 672 (10 * 16 | 512) with value 100, slopes -1/16 and -1/4, second knee 800, third
// slope -1.
ChromaSuppressWords kneeWords() {
    ChromaSuppressWords p{};
    p[5] = 1;
    p[6] = 1;
    p[7] = 10;
    p[8] = 100;
    p[10] = 800;
    // The third slope is this word in eighths, taken downward: 8 / 8 gives -1 per level.
    p[11] = 8;
    return p;
}

// Slopes 0 and value 127 everywhere.
ChromaSuppressWords flatWords() {
    ChromaSuppressWords p{};
    p[8] = 127;
    return p;
}

// The first segment is 142 - j / 16, limited to 127; the second is 268 - j / 4; the third is 868 -
// j, limited to 0. Level 241 gives 126.94, stored as 126, and level 673 gives 99.75, stored as 99.
TEST(SuppressionCurveTest, SegmentsFollowTheKneesWithTruncation) {
    const Curve c = build(kneeWords(), 0.0f);
    // i0 = trunc((128 - 142) / (-1/16)) = 224: entries 0..224 are 127.
    const std::pair<int32_t, int32_t> points[] = {
        {0, 127},  {224, 127}, {225, 127}, {240, 127}, {241, 126}, {672, 100},
        {673, 99}, {800, 68},  {801, 67},  {867, 1},   {868, 0},   {1023, 0},
    };
    for (auto [level, value] : points) {
        EXPECT_EQ(c[level], value) << level;
    }
    EXPECT_EQ(std::count(c.begin(), c.end(), -999), 0) << "every entry written";
}

TEST(SuppressionCurveTest, KneeWithoutTheHalfwayOffset) {
    ChromaSuppressWords p = kneeWords();
    // A nonzero p9 leaves out the 512, so the knee is at 160. The second segment is then 140 - j /
    // 4: level 556 gives 1 and level 557 gives 0.75, stored as 0.
    p[9] = 1;  // x1 = 160, icpt1 = 110: i0 is negative, no flat start
    const Curve c = build(p, 0.0f);
    const std::pair<int32_t, int32_t> points[] = {
        {0, 110}, {160, 100}, {161, 99}, {556, 1}, {557, 0}, {559, 0}, {800, 0}, {1023, 0},
    };
    for (auto [level, value] : points) {
        EXPECT_EQ(c[level], value) << level;
    }
}

TEST(SuppressionCurveTest, SecondKneeBelowHalfwayMeansTheEnd) {
    for (int16_t p10 : {511, 0, -5}) {
        // The knee of the second segment stays at 672, so only its end moves when p10 changes.
        ChromaSuppressWords p = kneeWords();
        p[10] = p10;
        const Curve c = build(p, 0.0f);
        // The second segment runs to the end: 268 - j / 4 reaches 0 at 1072, beyond the table.
        EXPECT_EQ(c[1023], static_cast<int32_t>(268 - 1023 / 4.0)) << p10;
        EXPECT_EQ(c[900], 268 - 225) << p10;
    }
}

TEST(SuppressionCurveTest, KneeValueAndThirdSlopeAreUnsigned) {
    ChromaSuppressWords p{};
    p[7] = 0;
    p[9] = 1;   // x1 = 0
    p[8] = -1;  // 65535
    const Curve c = build(p, 0.0f);
    // Level 0 still belongs to the first segment, which is limited to 127. The second segment
    // starts at level 1 and has no such limit, so the full 65535 passes through.
    EXPECT_EQ(c[0], 127);
    EXPECT_EQ(c[1], 65535);
    EXPECT_EQ(c[1023], 65535);

    ChromaSuppressWords q = kneeWords();
    q[11] = -8;  // 65528 / 8: the third segment drops to 0 at once
    // The slope is 65528 / 8 = 8191 per level, so level 801 would be 68 - 8191 and is limited to
    // 0. Read as signed, the word would make the curve rise instead.
    const Curve d = build(q, 0.0f);
    EXPECT_EQ(d[800], 68);
    EXPECT_EQ(d[801], 0);
}

// p4 must lie in 0..3, and p5 and p6 accept only certain slope codes. The check comes before any
// write, so a refused set of words leaves the caller's curve as it was.
TEST(SuppressionCurveTest, InvalidLevelsOrSlopeCodesAreRefused) {
    struct Case {
        int index;
        int16_t value;
    };
    for (const Case& k :
         {Case{4, 4}, Case{4, -1}, Case{5, 3}, Case{6, 3}, Case{5, 9}, Case{6, 12}, Case{6, -1}}) {
        ChromaSuppressWords p = kneeWords();
        p[k.index] = k.value;
        int32_t result = 0;
        const Curve c = build(p, 0.0f, &result);
        EXPECT_EQ(result, 96) << "p" << k.index << " = " << k.value;
        EXPECT_EQ(c[0], -999) << "curve untouched";
    }
    for (int16_t code : {0, 1, 2, 4, 5, 6, 7, 8, 11}) {
        ChromaSuppressWords p = kneeWords();
        p[5] = code;
        p[6] = code;
        int32_t result = -1;
        build(p, 0.0f, &result);
        EXPECT_EQ(result, 0) << code;
    }
}

// Old level j is written to level trunc(j * strength), in rising order, so the last write wins. At
// 0.25, level 100 receives old levels 400 to 403 and keeps 403. Levels beyond the last write
// become 0, while a strength of 0 means no compression at all.
TEST(SuppressionCurveTest, HalfStrengthCompressesTowardLevelZero) {
    const Curve plain = build(kneeWords(), 0.0f);
    const Curve half = build(kneeWords(), 0.5f);
    for (int32_t j = 0; j < 512; ++j) {
        // Level j receives the later of its two writes, old level 2j + 1.
        EXPECT_EQ(half[j], plain[2 * j + 1]) << j;
    }
    for (int32_t j = 512; j < kSuppressionLevels; ++j) {
        EXPECT_EQ(half[j], 0) << j;
    }
    const Curve quarter = build(kneeWords(), 0.25f);
    EXPECT_EQ(quarter[100], plain[403]);
    EXPECT_EQ(quarter[255], plain[1023]);
    EXPECT_EQ(quarter[256], 0);
}

TEST(SuppressionCurveTest, SingleStrengthFactorAccumulatesInDouble) {
    ChromaSuppressStage stage(stage_name::kChromaSuppress, 4, 4, testState());
    // The stage serves only to turn -15 into its factor, so it needs no inputs and is never
    // primed.
    ASSERT_EQ(stage.setStrength(-15), 0);
    const Curve c = build(flatWords(), stage.strengthFactor());
    // 1024 additions of the float 2^-1.5 reach 362.04: levels 0..361 keep 127.
    EXPECT_EQ(c[361], 127);
    EXPECT_EQ(c[362], 0);
    EXPECT_EQ(c[1023], 0);
}

// A negative shift s sets the factor to 2^(s / 10), so -10 halves it and -20 quarters it. Values
// from 0 to 20 are accepted without effect, and values beyond 20 either way are refused.
TEST(ChromaStrengthTest, NegativeShiftsSetTheFactorOthersLeaveIt) {
    struct Case {
        int32_t s;
        int32_t result;
        float factor;  // after the call, starting from 0
    };
    const Case cases[] = {
        {-10, 0, 0.5f},
        {-20, 0, 0.25f},
        {-15, 0, static_cast<float>(std::pow(2.0, -1.5))},
        {-1, 0, static_cast<float>(std::pow(2.0, -0.1))},
        {0, 0, 0.0f},
        {5, 0, 0.0f},
        {20, 0, 0.0f},
        {21, 96, 0.0f},
        {-21, 96, 0.0f},
    };
    for (const Case& c : cases) {
        ChromaSuppressStage stage(stage_name::kChromaSuppress, 4, 4, testState());
        EXPECT_EQ(stage.setStrength(c.s), c.result) << c.s;
        EXPECT_EQ(stage.strengthFactor(), c.factor) << c.s;
    }
    ChromaSuppressStage stage(stage_name::kChromaSuppress, 4, 4, testState());
    ASSERT_EQ(stage.setStrength(-15), RESULT_OK);
    EXPECT_NEAR(stage.strengthFactor(), 0.3536f, 1e-4f);
    // Starting from a nonzero factor shows that 0 and 5 really leave it alone instead of resetting
    // it, and that refused values do not disturb it either.
    for (int32_t s : {5, 0, 21, -21}) {
        EXPECT_EQ(stage.setStrength(s), s > 20 || s < -20 ? RESULT_BAD_PARAMETER : RESULT_OK) << s;
        EXPECT_NEAR(stage.strengthFactor(), 0.3536f, 1e-4f) << s;
    }
}

// The offset is 64 * p modulo 65536, so only the low ten bits of p count. -1 gives -64, which
// becomes 65472, and 1024 gives 65536, which becomes 0.
TEST(ChromaOffsetTest, ScaledOffsetsAreTakenModulo65536) {
    const std::pair<int16_t, int32_t> cases[] = {
        {0, 0},      {1, 64},    {512, 32768}, {1023, 65472},  {1024, 0},
        {-1, 65472}, {-1024, 0}, {-32768, 0},  {32767, 65472},
    };
    for (auto [p, expected] : cases) {
        EXPECT_EQ(chromaOffset(p), expected) << p;
    }
}

// Upstream planes of one line: matrix ports 1, 2 (colour differences), low-pass luma, and the
// red and blue planes of the interpolation.
struct ChromaRig {
    LineSource matrix;
    LineSource lowPass;
    LineSource hokan;
    // Members are built in the order of declaration and destroyed in reverse, so the sources must
    // stay above the stage that is connected to them.
    ChromaSuppressStage stage;

    ChromaRig(int32_t width, testing::Sample differences, int32_t luma, int32_t red, int32_t blue)
        : matrix(kind::kMatrix4x3, 3, width, std::move(differences)),
          lowPass(kind::kHorLpf, 1, width, flat(luma)),
          hokan(kind::kHokanVHProc, 4, width, perPort({red, 0, 0, blue})),
          stage(stage_name::kChromaSuppress, width, 10, testState()) {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(stage.connect(&matrix), RESULT_OK);
        EXPECT_EQ(stage.connect(&lowPass), RESULT_OK);
        EXPECT_EQ(stage.connect(&hokan), RESULT_OK);
    }
};

// Spreads the flat word array over the three state arrays. p[0..3] are the gains, p[4..11] shape
// the curve, and the rest, from p[12], hold the brightness formula and the offsets. Index k of
// chromaSuppressLevels is therefore p[k + 4].
void setWords(const ChromaSuppressWords& p) {
    DevelopState& s = testState();
    std::copy(p.begin(), p.begin() + 4, s.chromaSuppressParams);
    std::copy(p.begin() + 4, p.begin() + 12, s.chromaSuppressLevels);
    std::copy(p.begin() + 12, p.end(), s.chromaSuppressCurve);
}

struct ChromaSuppressTest : ::testing::Test {
    CleanState clean;
};

TEST_F(ChromaSuppressTest, EdgeColumnsCarryNoColourAndLumaLosesItsOffset) {
    ChromaSuppressWords p = flatWords();
    p[0] = p[1] = p[2] = p[3] = 128;
    p[17] = 3;  // D = 192
    setWords(p);
    ChromaRig rig(6, perPort({0, 1000, -1000}), 5000, 0, 0);
    ASSERT_EQ(rig.stage.prime(2), 0);
    const std::vector<int32_t> red = lineAt(rig.stage, 0, 0);
    const std::vector<int32_t> blue = lineAt(rig.stage, 0, 1);
    EXPECT_EQ(red.front(), 0);
    EXPECT_EQ(red.back(), 0);
    EXPECT_EQ(blue.front(), 0);
    EXPECT_EQ(blue.back(), 0);
    // The gain is (128 * 127) >> 7 = 127. Then 250 * 127 >> 5 = 992, and rounding to a multiple of
    // 4 keeps it. For -1000 the shift floors to -993, the mask gives -994, and adding 2 gives
    // -992.
    EXPECT_EQ(red[1], 992);
    EXPECT_EQ(blue[4], -992);
    EXPECT_EQ(lineAt(rig.stage, 0, 2), std::vector<int32_t>(6, 5000 - 192));
}

// A positive difference uses p[1] for red and p[0] for blue; zero and negative ones use p[3] and
// p[2]. The difference loses its two low bits before the product, so a red difference of 3 becomes
// 0, while a blue one of -3 becomes -1.
TEST_F(ChromaSuppressTest, GainsFollowTheSignOfEachDifference) {
    ChromaSuppressWords p = flatWords();  // T = 127 at every level
    p[0] = 32;                            // positive blue
    p[1] = 64;                            // positive red
    p[2] = 128;                           // other blue
    p[3] = 256;                           // other red
    struct Case {
        int32_t dr;
        int32_t db;
        int32_t red;
        int32_t blue;
        int16_t mode;
    };
    const Case cases[] = {
        // (64*127) >> 7 = 63: ((250*63 >> 5) & ~1) + 2 & ~3 = 492.
        {1000, 400, 492, 96, 0},
        // (256*127) >> 7 = 254: -63500 >> 5 = -1985 -> -1986 -> -1984.
        {-1000, 0, -1984, 0, 0},
        // A zero difference stays 0: the +2 is masked away.
        {0, 0, 0, 0, 0},
        // Small negative differences round down: -3 >> 2 = -1, -127 >> 5 = -4 -> -4.
        {3, -3, 0, -4, 0},
        // Standard processing: every gain 128.
        {1000, 400, 992, 396, 1},
        {-1000, -400, -992, -396, 1},
    };
    for (const Case& c : cases) {
        setWords(p);
        testState().processingMode = c.mode;
        // With a width of 3, column 1 is the only one that is not an edge and so the only one that
        // carries colour.
        ChromaRig rig(3, perPort({0, c.dr, c.db}), 0, 0, 0);
        ASSERT_EQ(rig.stage.prime(0), 0);
        EXPECT_EQ(lineAt(rig.stage, 0, 0)[1], c.red) << c.dr << " mode " << c.mode;
        EXPECT_EQ(lineAt(rig.stage, 0, 1)[1], c.blue) << c.db << " mode " << c.mode;
    }
}

// The three offsets shift luma, red and blue before they are mixed into one level. Both formulas
// see the same samples but reach levels 650 and 503, so the red result tells which formula ran.
// Any nonzero p[12], negative ones included, selects the weighted one.
TEST_F(ChromaSuppressTest, BrightnessLevelPicksTheCurveEntry) {
    ChromaSuppressWords p = kneeWords();
    p[0] = p[1] = p[2] = p[3] = 128;
    p[16] = 2;   // Eo = 128
    p[17] = 1;   // D = 64
    p[18] = -1;  // Go = 65472
    // K = 400, F = (4*9632 - 128)/64 = 600, H = (4*29168 - 65472)/64 = 800.
    const int32_t luma = 64 * 400 + 64;
    struct Case {
        int16_t formula;
        int32_t red;  // Dr = 1000 scaled by the curve entry
    };
    // Four-tap mean: L = (400 + 1600 + 600)/4 = 650, T = 101: 250*101 >> 5 = 789 -> 788.
    // Weighted: L = (15200 + 11400 + 5600)/64 = 503, T = 110: 27500 >> 5 = 859 -> 860.
    for (const Case& c : {Case{0, 788}, Case{1, 860}, Case{-7, 860}}) {
        p[12] = c.formula;
        setWords(p);
        ChromaRig rig(3, perPort({0, 1000, 0}), luma, 9632, 29168);
        ASSERT_EQ(rig.stage.prime(0), 0);
        EXPECT_EQ(lineAt(rig.stage, 0, 0)[1], c.red) << c.formula;
    }
}

// Samples of 2^24 lead far outside the 1024 curve entries in both directions, so the level has to
// be limited before the lookup.
TEST_F(ChromaSuppressTest, LevelIsClippedToTheCurve) {
    ChromaSuppressWords p = kneeWords();
    p[0] = p[1] = p[2] = p[3] = 128;
    setWords(p);
    // Very bright: level 1023, T = 0. Very dark: level 0, T = 127.
    ChromaRig bright(3, perPort({0, 1000, 0}), 1 << 24, 1 << 24, 1 << 24);
    ASSERT_EQ(bright.stage.prime(0), 0);
    EXPECT_EQ(lineAt(bright.stage, 0, 0)[1], 0);
    ChromaRig dark(3, perPort({0, 1000, 0}), -(1 << 24), -(1 << 24), 0);
    ASSERT_EQ(dark.stage.prime(0), 0);
    EXPECT_EQ(lineAt(dark.stage, 0, 0)[1], 992);
}

TEST_F(ChromaSuppressTest, CurveIsBuiltOnceWithTheStrengthAndRetriedAfterAFailure) {
    ChromaSuppressWords p = kneeWords();
    p[5] = 3;
    setWords(p);
    ChromaRig rig(4, flat(0), 0, 0, 0);
    ASSERT_EQ(rig.stage.setStrength(-10), 0);
    // Code 3 is refused, so prime fails and no curve is kept. That lets the next prime try again
    // with the corrected word.
    EXPECT_EQ(rig.stage.prime(0), 96);
    EXPECT_EQ(rig.stage.suppressionCurve(), nullptr);
    testState().chromaSuppressLevels[1] = 1;  // p5
    ASSERT_EQ(rig.stage.prime(1), 0);
    ASSERT_NE(rig.stage.suppressionCurve(), nullptr);
    // The strength set before the failed prime is still in force, so the curve is the
    // half-strength one.
    const Curve expected = build(kneeWords(), 0.5f);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rig.stage.suppressionCurve()));
    // Later parameter changes do not rebuild it.
    testState().chromaSuppressLevels[4] = 0;  // p8
    ASSERT_EQ(rig.stage.step(2), 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rig.stage.suppressionCurve()));
}

// Sources are recognised by kind, not by the order of connection. An unrelated source in the first
// slot pushes the fourth one out of reach, although connect accepts it, and prime then fails just
// as it does when an input was never connected.
TEST_F(ChromaSuppressTest, InputsAreLookedForInTheFirstThreeSlotsOnly) {
    setWords(flatWords());
    LineSource matrix(kind::kMatrix4x3, 3, 4, flat(0));
    LineSource lowPass(kind::kHorLpf, 1, 4, flat(0));
    LineSource hokan(kind::kHokanVHProc, 4, 4, flat(0));
    LineSource other(kind::kVHDiff, 1, 4, flat(0));

    ChromaSuppressStage late(stage_name::kChromaSuppress, 4, 10, testState());
    EXPECT_EQ(late.connect(&other), RESULT_OK);
    EXPECT_EQ(late.connect(&matrix), RESULT_OK);
    EXPECT_EQ(late.connect(&lowPass), RESULT_OK);
    EXPECT_EQ(late.connect(&hokan), RESULT_OK);
    EXPECT_EQ(late.prime(0), 98);

    ChromaSuppressStage missing(stage_name::kChromaSuppress, 4, 10, testState());
    EXPECT_EQ(missing.connect(&matrix), RESULT_OK);
    EXPECT_EQ(missing.connect(&hokan), RESULT_OK);
    EXPECT_EQ(missing.prime(0), 98);

    ChromaSuppressStage shuffled(stage_name::kChromaSuppress, 4, 10, testState());
    EXPECT_EQ(shuffled.connect(&hokan), RESULT_OK);
    EXPECT_EQ(shuffled.connect(&matrix), RESULT_OK);
    EXPECT_EQ(shuffled.connect(&lowPass), RESULT_OK);
    // Any order works as long as the needed sources occupy the first three slots.
    EXPECT_EQ(shuffled.prime(0), 0);
    EXPECT_EQ(shuffled.kind(), 13);
}

TEST(SuppressionCurveTest, AnyParameterWordsBuildAWholeCurveOrAreRefused) {
    testing::RandomWords words(11);
    const float strengths[] = {0.0f, 0.25f, 0.5f, 0.35355339f, 0.93303299f};
    for (int i = 0; i < 4000; ++i) {
        ChromaSuppressWords p{};
        words.fill(p);
        // Random words rarely hit valid codes. Even rounds therefore force p[4] into range and
        // draw p[5] from 0 to 8, with the refused code 3 replaced by 0, and p[6] from 0 to 2. The
        // other words stay random.
        if (i % 2 == 0) {  // keep half of them buildable
            p[4] = static_cast<int16_t>(i % 4);
            p[5] = static_cast<int16_t>((i / 2) % 9 == 3 ? 0 : (i / 2) % 9);
            p[6] = static_cast<int16_t>((i / 3) % 3);
        }
        int32_t result = -1;
        const Curve c = build(p, strengths[i % 5], &result);
        ASSERT_TRUE(result == 0 || result == 96);
        if (result == 0) {
            ASSERT_EQ(std::count(c.begin(), c.end(), -999), 0) << i;
        }
    }
}

// Combines extreme gains with curve values up to 65535. The product 32767 * 65535 = 2147385345
// just fits in int32, but multiplying the scaled gain by a large difference does not. The colour
// values themselves are not compared; the test asks that each line succeeds and that edge column 0
// stays 0.
TEST_F(ChromaSuppressTest, ExtremeSamplesAndGainsStayDefined) {
    ChromaSuppressWords p = kneeWords();
    p[0] = 32767;
    p[1] = -32768;
    p[2] = -1;
    p[3] = 32767;
    p[16] = -32768;
    p[17] = 32767;
    p[8] = -1;  // curve values up to 65535
    p[9] = 1;
    setWords(p);
    for (uint32_t seed : {1u, 2u, 3u}) {
        LineSource matrix(kind::kMatrix4x3, 3, 9, testing::wildSamples(seed));
        LineSource lowPass(kind::kHorLpf, 1, 9, testing::wildSamples(seed + 10));
        LineSource hokan(kind::kHokanVHProc, 4, 9, testing::wildSamples(seed + 20));
        ChromaSuppressStage stage(stage_name::kChromaSuppress, 9, 10, testState());
        EXPECT_EQ(stage.connect(&matrix), RESULT_OK);
        EXPECT_EQ(stage.connect(&lowPass), RESULT_OK);
        EXPECT_EQ(stage.connect(&hokan), RESULT_OK);
        ASSERT_EQ(stage.prime(0), 0);
        for (int32_t line = 1; line < 20; ++line) {
            ASSERT_EQ(stage.step(line), 0);
            EXPECT_EQ(lineAt(stage, 0, 0)[0], 0);
        }
    }
}

TEST_F(ChromaSuppressTest, CurveWithoutMemoryFailsThePrimeAndTheNextPrimeBuildsIt) {
    setWords(kneeWords());
    ChromaRig rig(4, flat(0), 0, 0, 0);
    {
        // The scope must end before the retry, so that later allocations succeed again.
        testing::AllocationFailureScope refusal;
        EXPECT_EQ(rig.stage.prime(0), RESULT_NO_MEMORY);
        EXPECT_EQ(rig.stage.suppressionCurve(), nullptr);
    }
    // A failed prime leaves the stage unprimed, so step refuses to run until a later prime
    // succeeds.
    EXPECT_EQ(rig.stage.step(1), RESULT_NOT_PRIMED);
    EXPECT_EQ(rig.stage.prime(0), RESULT_OK);
    EXPECT_NE(rig.stage.suppressionCurve(), nullptr);
    EXPECT_EQ(rig.stage.step(1), RESULT_OK);
}

}  // namespace
}  // namespace rawmill

namespace rawmill {
namespace {

// Random lines, random curve, gains and offsets: the vector form gives the plain form's bits on
// every target, for both brightness weightings and widths with and without a scalar tail.
TEST(ChromaSuppressLineTest, FastFormMatchesThePlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        // The seed lies inside the lambda, so each target works on the same lines.
        std::mt19937 random(77);
        std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
        std::uniform_int_distribution<int32_t> sample(-70000, 70000);
        std::uniform_int_distribution<int32_t> gain(-300, 300);
        std::uniform_int_distribution<int32_t> curveValue(0, 127);
        // Widths 1 and 2 consist of edge columns only, and width 3 has a single column with
        // colour.
        for (const int32_t width : {1, 2, 3, 17, 3152}) {
            for (int round = 0; round < 6; ++round) {
                // Every third round spans the whole int32 range, so sums and products wrap.
                auto value = [&] { return round % 3 == 2 ? any(random) : sample(random); };
                const size_t n = static_cast<size_t>(width);
                std::vector<int32_t> rd(n), bd(n), lp(n), red(n), blue(n);
                for (size_t x = 0; x < n; ++x) {
                    rd[x] = value(), bd[x] = value(), lp[x] = value();
                    red[x] = value(), blue[x] = value();
                }
                Curve curve(kSuppressionLevels);
                for (int32_t& c : curve) {
                    c = curveValue(random);
                }
                // Braced initialisers are evaluated from left to right, so the draws are assigned
                // to the same fields on any compiler.
                const ChromaGains gains{gain(random), gain(random), gain(random), gain(random)};
                const ChromaOffsets offsets{chromaOffset(static_cast<int16_t>(gain(random))),
                                            chromaOffset(static_cast<int16_t>(gain(random))),
                                            chromaOffset(static_cast<int16_t>(gain(random)))};
                const ChromaSuppressInputs in{rd.data(), bd.data(), lp.data(), red.data(),
                                              blue.data()};
                for (const bool weighted : {false, true}) {
                    // The three output planes share one vector, so a single comparison covers
                    // them. The -7 filling makes a column show when only one of the two forms
                    // writes it.
                    std::vector<int32_t> fast(3 * n, -7), plain(3 * n, -7);
                    chromaSuppressLine(in, {fast.data(), fast.data() + n, fast.data() + 2 * n},
                                       curve.data(), gains, offsets, weighted, width);
                    chromaSuppressLineReference(
                        in, {plain.data(), plain.data() + n, plain.data() + 2 * n}, curve.data(),
                        gains, offsets, weighted, width);
                    ASSERT_EQ(fast, plain)
                        << "width " << width << " round " << round << " weighted " << weighted;
                }
            }
        }
    });
}

}  // namespace
}  // namespace rawmill
