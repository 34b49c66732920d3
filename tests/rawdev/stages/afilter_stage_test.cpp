/*
 * Checks how a directional detail value is computed, from its gain table up to the stage that
 * joins five inputs. The table turns an edge strength into a gain of 0 to 32. The kernel takes the
 * strength from the size of the direction, damps it by green brightness unless told not to, picks
 * the vertical or horizontal estimate by the sign, subtracts the smooth one and scales by gain /
 * 32. Parameters travel through the shared testState(), so they must be set before a stage is
 * first primed, when it builds its table.
 */
#include "stages/afilter_stage.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "pipeline/stage_kinds.h"
#include "rawdev/simd_targets.h"
#include "stage_test_support.h"
#include "stages/afilter_hokan_lpf_stage.h"
#include "stages/hor_lpf_stage.h"
#include "stages/ver_lpf2_stage.h"
#include "stages/ver_lpf_stage.h"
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

std::array<int32_t, kDirectionGainSize> gainTable(int32_t shiftWord, int32_t start,
                                                  int32_t* result = nullptr) {
    std::array<int32_t, kDirectionGainSize> table;
    // Each entry starts at 0xEE, which no gain of 0 to 32 equals, so a refused build can be told
    // from a table of zeros. The table is returned even when the build fails.
    table.fill(0xEE);
    const int32_t r = buildDirectionGain(shiftWord, start, table.data());
    if (result != nullptr) {
        *result = r;
    }
    return table;
}

TEST(DirectionGainTest, RampRisesFromTheStartAndHoldsAtUnity) {
    // Shift 3 gives a = 32: slope 4 per step from entry 10, j = (8*40 + 256)/32 = 18.
    const auto table = gainTable(3, 10);
    // The ramp counts steps from the start, so entry 10 itself is still 0: 4 * (k - 10) gives 4 at
    // entry 11, 28 at 17 and reaches 32 at 18.
    for (int32_t k = 0; k <= 10; ++k) {
        EXPECT_EQ(table[k], 0) << k;
    }
    EXPECT_EQ(table[11], 4);
    EXPECT_EQ(table[17], 28);
    for (int32_t k = 18; k < kDirectionGainSize; ++k) {
        EXPECT_EQ(table[k], 32) << k;
    }
}

TEST(DirectionGainTest, OnlyTheLowByteOfTheShiftWordCountsAndItWrapsAtThirtyTwo) {
    const auto reference = gainTable(3, 10);
    // The low bytes are 3, 35, 35 and 3, and 35 wraps to 3, so all four words give the table of
    // shift 3.
    for (int32_t word : {0x0103, 35, 0x7F23, -253 /* low byte 3 */}) {
        EXPECT_EQ(gainTable(word, 10), reference) << word;
    }
    // Shift 0 (also 32): a = 256, the gain jumps from 0 to 32 one entry after the start.
    for (int32_t word : {0, 32}) {
        const auto steep = gainTable(word, 40);
        EXPECT_EQ(steep[40], 0);
        EXPECT_EQ(steep[41], 32);
    }
    // Shift 8 (also 40): a = 1, slope 1/8; j = (8*(100/8) + 256) / 1 runs past the table.
    const auto shallow = gainTable(40, 100);
    // The gain is (k - 100) / 8 rounded down: 7 / 8 = 0, 8 / 8 = 1, and 155 / 8 = 19 at the last
    // entry, so unity is not reached.
    EXPECT_EQ(shallow[107], 0);
    EXPECT_EQ(shallow[108], 1);
    EXPECT_EQ(shallow[255], 155 / 8);
}

TEST(DirectionGainTest, ShiftsWithoutSlopeAreRefused) {
    // From shift 9 up, a = 256 >> shift is 0, and the end of the ramp, a division by a, has no
    // value. 41 wraps to 9, and 0x0109 has the low byte 9.
    for (int32_t word : {9, 31, 41, 0x0109}) {
        int32_t result = 0;
        const auto table = gainTable(word, 10, &result);
        EXPECT_EQ(result, 96) << word;
        EXPECT_EQ(table[0], 0xEE) << "table left untouched";
    }
}

TEST(DirectionGainTest, StartBeyondTheTableLeavesEveryEntryZero) {
    EXPECT_EQ(gainTable(3, 300), (std::array<int32_t, kDirectionGainSize>{}));
    const auto last = gainTable(3, 255);
    EXPECT_EQ(last[254], 0);
    EXPECT_EQ(last[255], 0);
}

// The vector form against the plain form on every target: random lines anywhere in int32 (the
// strengths wrap and fall off the table) and near it, both damping settings, ramps of every
// slope and random tables, widths with and without a scalar tail.
TEST(AFilterKernelTest, FastFormMatchesThePlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        std::mt19937 random(41);
        std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
        std::uniform_int_distribution<int32_t> near(-20000, 20000);
        // Strengths on the table need small directions; greens up to past the damping's end.
        std::uniform_int_distribution<int32_t> smallDirection(-1200, 1200);
        // Brightness is green / 256, so 20000 gives 78, past the 64 where damping stops growing,
        // and negative greens count as 0.
        std::uniform_int_distribution<int32_t> level(-300, 20000);
        std::uniform_int_distribution<int32_t> start(0, 300);
        for (const int32_t width : {1, 7, 16, 203, 1000}) {
            // Shifts 0 to 8 are the ones with a slope; from 9 on, the table would keep its 0xEE
            // fill.
            for (int32_t shift = 0; shift < 9; ++shift) {
                // Built ramps, and on odd shifts a random table, where any change of the strength
                // shows.
                auto gain = gainTable(shift, start(random));
                if (shift % 2 != 0) {
                    for (int32_t& g : gain) {
                        g = start(random) % 33;
                    }
                }
                // Odd shifts draw samples near the table, even ones anywhere.
                const bool nearTable = shift % 2 != 0;
                auto value = [&] { return nearTable ? near(random) : any(random); };
                const auto n = static_cast<size_t>(width);
                std::vector<int32_t> direction(n), vertical(n), smooth(n), horizontal(n), green(n);
                for (size_t x = 0; x < n; ++x) {
                    direction[x] = nearTable ? smallDirection(random) : any(random);
                    green[x] = nearTable ? level(random) : any(random);
                    vertical[x] = value(), smooth[x] = value(), horizontal[x] = value();
                }
                const AFilterInputs in{direction.data(), vertical.data(), smooth.data(),
                                       horizontal.data(), green.data()};
                for (const bool undamped : {false, true}) {
                    // The fills differ, so a column that neither form writes fails the comparison
                    // too.
                    std::vector<int32_t> fast(n, -1), plain(n, -2);
                    aFilterLine(in, fast.data(), gain.data(), undamped, width);
                    aFilterLineReference(in, plain.data(), gain.data(), undamped, width);
                    ASSERT_EQ(fast, plain)
                        << "width " << width << " shift " << shift << " undamped " << undamped;
                }
            }
        }
    });
}

// One pixel through the kernel, with the estimates chosen so the output shows which one was
// used: 4*Lv - Ls = 64, 8*Lh - Ls = 32.
int32_t onePixel(int32_t v, int32_t green, bool undamped, const int32_t* gain) {
    // With a smooth value of 0 the output is 64 * g / 32 for a negative v and 32 * g / 32 for a
    // positive one, so gain 12 gives 24 or 12.
    const int32_t vertical = 16;
    const int32_t horizontal = 4;
    const int32_t smooth = 0;
    int32_t out = 0;
    aFilterLine({&v, &vertical, &smooth, &horizontal, &green}, &out, gain, undamped, 1);
    return out;
}

TEST(AFilterKernelTest, EdgeStrengthIsDampedByBrightness) {
    const auto gain = gainTable(3, 10);  // t <= 10: 0; 4*(t-10) up to 17; 32 from 18
    auto expected = [&](int32_t t, bool vertical) {
        const int32_t g = t > 255 ? 32 : gain[t];
        return ((vertical ? 64 : 32) * g) / 32;
    };
    struct Case {
        int32_t v;
        int32_t green;
        bool undamped;
        int32_t t;
    };
    // The damping factor has no jump where the formulas meet: at Br = 16 it is (192 - 64) / 256 =
    // 1/2, the same as >> 1, at 32 both formulas give 1/4, and from 64 on it stays 1/8. Strengths
    // 11 to 17 lie on the slope, where one step changes the gain by 4: v = -27 gives 27 >> 1 = 13,
    // gain 12 and output 64 * 12 / 32 = 24.
    const Case cases[] = {
        {300, 64 * 256, true, 300},                          // switch 1: |v| as it is
        {-300, 0, true, 300},                                //
        {14, 0, true, 14},                                   //
        {300, 0, false, 150},                                // Br <= 16: |v| >> 1
        {-27, 16 * 256 + 255, false, 13},                    // Br = 16
        {-30, -5000, false, 15},                             // negative green: Br = 0
        {50, 17 * 256, false, ((192 - 68) * 50) >> 8},       // 16 < Br <= 32
        {50, 32 * 256, false, ((192 - 128) * 50) >> 8},      // Br = 32
        {100, 33 * 256, false, ((192 - 66) * 100) >> 9},     // 32 < Br <= 64
        {100, 90 * 256, false, ((192 - 128) * 100) >> 9},    // Br clipped to 64
        {-4000, 40 * 256, false, ((192 - 80) * 4000) >> 9},  // beyond the table
    };
    for (const Case& c : cases) {
        EXPECT_EQ(onePixel(c.v, c.green, c.undamped, gain.data()), expected(c.t, c.v < 0))
            << "v " << c.v << " green " << c.green;
    }
}

TEST(AFilterKernelTest, SignOfTheDirectionChoosesTheEstimate) {
    const auto gain = gainTable(0, 0);  // entry 0 is 0, every other 32
    EXPECT_EQ(onePixel(-1, 0, true, gain.data()), 64);
    EXPECT_EQ(onePixel(1, 0, true, gain.data()), 32);
    // A zero direction has strength 0 and so gain 0, which makes the output 0 whichever estimate
    // is taken.
    EXPECT_EQ(onePixel(0, 0, true, gain.data()), 0);
}

TEST(AFilterKernelTest, ScaledDifferenceTruncatesTowardZero) {
    const auto gain = gainTable(3, 10);
    // g = 4 (t = 11); base - Ls = 8*1 - 9 = -1: -4/32 = 0, and 8*1 - 17 = -9: -36/32 = -1.
    for (auto [smooth, expected] : {std::pair{9, 0}, std::pair{17, -1}, std::pair{-1, 1}}) {
        // A positive v selects the horizontal estimate 8 * 1, and strength 11 is one step past the
        // start. An arithmetic shift would round down instead, giving -1 for -4 / 32 and -2 for
        // -36 / 32.
        const int32_t v = 11;
        const int32_t vertical = 0;
        const int32_t horizontal = 1;
        const int32_t green = 0;
        int32_t out = 99;
        aFilterLine({&v, &vertical, &smooth, &horizontal, &green}, &out, gain.data(), true, 1);
        EXPECT_EQ(out, expected) << smooth;
    }
}

TEST(AFilterKernelTest, ExtremeDirectionsStayInsideTheTable) {
    const auto gain = gainTable(3, 10);
    for (int32_t v : {INT32_MIN, INT32_MIN + 1, INT32_MAX}) {
        for (bool undamped : {true, false}) {
            for (int32_t green : {0, 20 * 256, 40 * 256}) {
                const int32_t out = onePixel(v, green, undamped, gain.data());
                // INT32_MIN has no positive counterpart in int32_t, and a wrapped strength may
                // land on any gain, so just the range is checked: gains of 0 to 32 keep the output
                // within 0 to 64.
                EXPECT_TRUE(out == 0 || out == 32 || out == 64 || (out > 0 && out < 64));
            }
        }
    }
}

// The whole A-Filter chain on a flat white-balanced plane.
struct Chain {
    // The stages are connected by address to members of this object, so a Chain must stay where it
    // was built. The balance plane feeds verLpf, verLpf2 and hokan, and verLpf goes on into
    // horLpf; direction and interpolation go straight to the filter.
    LineSource balance;
    LineSource direction;
    LineSource interpolation;
    VerLpfStage verLpf;
    VerLpf2Stage verLpf2;
    HorLpfStage horLpf;
    AFilterHokanLpfStage hokan;
    AFilterStage filter;

    Chain(int32_t width, int32_t level, testing::Sample directions, testing::Sample greens)
        : balance(kind::kWhiteBalance, 1, width, flat(level)),
          direction(kind::kVHDiff, 1, width, std::move(directions)),
          interpolation(kind::kInterpolation, 9, width, std::move(greens)),
          verLpf(stage_name::kVerLpf, width, 20, testState()),
          verLpf2(stage_name::kVerLpf2, width, 20, testState()),
          horLpf(stage_name::kHorLpf, 3, width, 20, 1),
          hokan(stage_name::kAFilterHokanLpf, width, 20, testState()),
          filter(stage_name::kAFilter, width, 20, testState()) {
        const int32_t taps[] = {1, 2, 1};
        EXPECT_EQ(horLpf.setTaps(taps, 1), RESULT_OK);
        EXPECT_EQ(verLpf.connect(&balance), RESULT_OK);
        EXPECT_EQ(verLpf2.connect(&balance), RESULT_OK);
        EXPECT_EQ(hokan.connect(&balance), RESULT_OK);
        EXPECT_EQ(horLpf.connect(&verLpf), RESULT_OK);
        EXPECT_EQ(filter.connect(&direction), RESULT_OK);
        EXPECT_EQ(filter.connect(&verLpf2), RESULT_OK);
        EXPECT_EQ(filter.connect(&horLpf), RESULT_OK);
        EXPECT_EQ(filter.connect(&hokan), RESULT_OK);
        EXPECT_EQ(filter.connect(&interpolation), RESULT_OK);
    }
};

// Entries 11, 12 and 13 pick the kernels of hokan, verLpf and verLpf2, which is not the order of
// the arguments. The gain is set to shift 3 and start 10, so it is 0 up to entry 10 and 32 from
// 18. A test that needs another ramp overwrites entries 2 and 3 after this call.
void setChainParams(int16_t vCode, int16_t v2Code, int16_t hCode, int16_t damping) {
    DevelopState& s = testState();
    s.filterParams[11] = hCode;
    s.filterParams[12] = vCode;
    s.filterParams[13] = v2Code;
    s.interpolationParams[2] = 3;
    s.interpolationParams[3] = 10;
    s.interpolationParams[4] = damping;
}

TEST(AFilterStageTest, FlatInputGivesNoDetailThroughTheWholeChain) {
    CleanState clean;
    const int32_t w = 10;
    auto directions = [](int32_t line, int32_t, int32_t x) { return (x - 5) * 97 + line; };
    auto greens = [](int32_t, int32_t port, int32_t x) { return port == 4 ? x * 2000 : -1; };
    for (int32_t c : {0, 5, 1000, 4095}) {
        for (int16_t damping : {0, 1}) {
            setChainParams(58, 8, 817, damping);
            Chain chain(w, c, directions, greens);
            ASSERT_EQ(chain.filter.prime(7), 0);
            // A flat plane cancels because the scales agree: 4 * Lv = 4 * 4c and 8 * Lh = 8 * 2c
            // are both 16c, the same as Ls. With c = 1000 each is 16000, so the difference is 0
            // whatever the sign or the gain.
            EXPECT_EQ(lineAt(chain.verLpf2, 0, 0), std::vector<int32_t>(w, 4 * c));
            EXPECT_EQ(lineAt(chain.horLpf, 0, 0), std::vector<int32_t>(w, 16 * c));
            EXPECT_EQ(lineAt(chain.hokan, 0, 0), std::vector<int32_t>(w, 2 * c));
            EXPECT_EQ(lineAt(chain.filter, 0, 0), std::vector<int32_t>(w, 0)) << c;
            ASSERT_EQ(chain.filter.step(8), 0);
            EXPECT_EQ(lineAt(chain.filter, 0, 0), std::vector<int32_t>(w, 0)) << c;
        }
    }
}

TEST(AFilterStageTest, DetailFollowsTheDirectionAndTheGain) {
    CleanState clean;
    setChainParams(28, 28, 24, 1);
    // A plane whose even columns are 10 and odd columns 30: Lv = 4*20 = 80 at every site,
    // Lh = 2*green or neighbour sum, Ls from the vertical estimate.
    const int32_t w = 8;
    Chain chain(
        w, 0, [](int32_t, int32_t, int32_t x) { return x % 2 == 0 ? -300 : 300; }, flat(0));
    chain.balance.setSample([](int32_t, int32_t, int32_t x) { return x % 2 == 0 ? 10 : 30; });
    ASSERT_EQ(chain.filter.prime(4), 0);
    const std::vector<int32_t> lv = lineAt(chain.verLpf2, 0, 0);
    const std::vector<int32_t> ls = lineAt(chain.horLpf, 0, 0);
    const std::vector<int32_t> lh = lineAt(chain.hokan, 0, 0);
    const std::vector<int32_t> out = lineAt(chain.filter, 0, 0);
    for (int32_t x = 0; x < w; ++x) {
        // Even columns have direction -300 and take the vertical estimate, odd ones have 300 and
        // take the horizontal. Even halved, that strength is far above entry 18, so the gain is 32
        // and the difference passes unscaled. On an even line the plain kernel gives 2 * 30 or 30
        // + 30, so 8 * 60 = 480 stands against 4 * 80 = 320.
        const int32_t base = x % 2 == 0 ? 4 * lv[x] : 8 * lh[x];
        EXPECT_EQ(out[x], (base - ls[x]) * 32 / 32) << x;
    }
    // The estimates really differ, so the choice is visible.
    EXPECT_NE(4 * lv[2], 8 * lh[2]);
}

TEST(AFilterStageTest, RefusesIncompleteOrForeignInputs) {
    CleanState clean;
    setChainParams(8, 8, 24, 0);
    const int32_t w = 4;
    LineSource vh(kind::kVHDiff, 1, w, flat(0));
    LineSource v2(kind::kVerLpf2, 1, w, flat(0));
    LineSource hor(kind::kHorLpf, 1, w, flat(0));
    LineSource hokan(kind::kAFilterHokanLpf, 1, w, flat(0));
    LineSource interp(kind::kInterpolation, 9, w, flat(0));
    LineSource foreign(kind::kWhiteBalance, 1, w, flat(0));
    using Inputs = std::vector<LineSource*>;
    const std::pair<Inputs, int32_t> cases[] = {
        {{&vh, &v2, &hor, &hokan, &interp}, 0},
        {{&interp, &hokan, &hor, &v2, &vh}, 0},  // order within slots 0..4 is free
        {{&vh, &v2, &hor, &hokan}, 96},          // slot 4 empty
        {{&vh, &v2, &hor, &hokan, &foreign}, 96},
        {{&vh, &v2, &hor, &hokan, &hokan}, 96},  // the interpolation kind is missing
    };
    for (const auto& [inputs, expected] : cases) {
        AFilterStage stage(stage_name::kAFilter, w, 10, testState());
        for (LineSource* f : inputs) {
            // Connecting accepts a foreign kind as well; the set of inputs is judged at prime,
            // which returns 96 when a kind is missing.
            EXPECT_EQ(stage.connect(f), RESULT_OK);
        }
        EXPECT_EQ(stage.prime(2), expected) << inputs.size();
    }
}

TEST(AFilterStageTest, GainShiftWithoutSlopeFailsEveryCall) {
    CleanState clean;
    setChainParams(8, 8, 24, 0);
    // This must follow setChainParams, which writes 3 here. Shift 9 has no slope, so no table is
    // built.
    testState().interpolationParams[2] = 9;
    Chain chain(4, 1, flat(0), flat(0));
    EXPECT_EQ(chain.filter.prime(3), 96);
    EXPECT_EQ(chain.filter.directionGain(), nullptr);
    testState().interpolationParams[2] = 3;
    Chain fixed(4, 1, flat(0), flat(0));
    EXPECT_EQ(fixed.filter.prime(3), 0);
    ASSERT_NE(fixed.filter.directionGain(), nullptr);
    EXPECT_EQ(fixed.filter.directionGain()[11], 4);
}

TEST(AFilterStageTest, GainTableIsBuiltOncePerRun) {
    CleanState clean;
    setChainParams(8, 8, 24, 0);
    Chain chain(4, 1, flat(0), flat(0));
    ASSERT_EQ(chain.filter.prime(3), 0);
    testState().interpolationParams[3] = 0;  // a later change does not rebuild the table
    ASSERT_EQ(chain.filter.step(4), 0);
    // With start 0 a rebuilt table would hold 32 at both entries, since 4 * 10 = 40 is held at 32;
    // the values 0 and 4 belong to start 10.
    EXPECT_EQ(chain.filter.directionGain()[10], 0);
    EXPECT_EQ(chain.filter.directionGain()[11], 4);
}

TEST(AFilterStageTest, AnyGainParametersAndSamplesStayDefined) {
    CleanState clean;
    testing::RandomWords words(3);
    for (int run = 0; run < 200; ++run) {
        DevelopState& s = testState();
        s.interpolationParams[2] = words.next();
        s.interpolationParams[3] = words.next();
        s.interpolationParams[4] = static_cast<int16_t>(run % 3);
        const int32_t w = 6;
        LineSource vh(kind::kVHDiff, 1, w, testing::wildSamples(run));
        LineSource v2(kind::kVerLpf2, 1, w, testing::wildSamples(run + 1));
        LineSource hor(kind::kHorLpf, 1, w, testing::wildSamples(run + 2));
        LineSource hokan(kind::kAFilterHokanLpf, 1, w, testing::wildSamples(run + 3));
        LineSource interp(kind::kInterpolation, 9, w, testing::wildSamples(run + 4));
        // Each run needs a fresh stage, because a stage keeps the table it built first.
        AFilterStage stage(stage_name::kAFilter, w, 10, testState());
        for (LineSource* f : {&vh, &v2, &hor, &hokan, &interp}) {
            EXPECT_EQ(stage.connect(f), RESULT_OK);
        }
        // The mask comes before the remainder so that a negative word is reduced to its low byte:
        // -253 becomes 3, whereas % alone would give -29. Shifts 0 to 8 build a table, 9 to 31 are
        // refused.
        const int32_t shift = (s.interpolationParams[2] & 0xFF) % 32;
        const int32_t result = stage.prime(0);
        ASSERT_EQ(result, shift >= 9 ? 96 : 0) << s.interpolationParams[2];
        if (result == 0) {
            ASSERT_EQ(stage.step(1), 0);
        }
    }
}

TEST(AFilterStageTest, GainTableWithoutMemoryFails) {
    CleanState clean;
    setChainParams(8, 8, 24, 0);
    Chain chain(4, 1, flat(0), flat(0));
    // Made after the chain, so that building the chain is not refused memory, and in force to the
    // end of the test. The failure code is 3, distinct from the 96 of bad parameters or inputs.
    testing::AllocationFailureScope refusal;
    EXPECT_EQ(chain.filter.prime(3), 3);
    EXPECT_EQ(chain.filter.directionGain(), nullptr);
}

}  // namespace
}  // namespace rawmill
