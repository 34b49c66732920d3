// Random and extreme parameter blocks and samples through the luminance, aperture and output
// stages: every result code is allowed, undefined behaviour and out-of-bounds access are not (the
// sanitizer build runs this), and every delivered sample stays in the output range.

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "apc_test_support.h"
#include "pipeline/stage_kinds.h"
#include "stages/bcapc_stage.h"
#include "stages/hapc_stage.h"
#include "stages/rapc_stage.h"
#include "stages/rgb_output_stage.h"
#include "stages/vapc_stage.h"
#include "stages/ymain_stage.h"
#include "stages/ymix_stage.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

using LumaApertureExtremesTest = testing::DevelopStateTest;

// A sample source mixing ordinary values with the int32 extremes.
testing::Sample wildFill(uint32_t seed) {
    // Reseeding from the position makes each sample a pure function of seed, line, port and
    // column, so a line reads the same however often and in whatever order it is produced. With at
    // most 12 columns, the steps of 17 per port and 131 per line keep positions apart: port 1
    // column 0 gives 17, beyond column 11 of port 0.
    return [seed](int32_t line, int32_t port, int32_t x) {
        std::mt19937 random(seed * 7919u + static_cast<uint32_t>(line * 131 + port * 17 + x));
        switch (random() % 6) {
            case 0:
                return std::numeric_limits<int32_t>::min();
            case 1:
                return std::numeric_limits<int32_t>::max();
            case 2:
                return 0;
            default:
                // The cast comes before the subtraction so that the arithmetic is signed; the
                // result runs from -70000 to 69999, past 65535 on both sides of zero.
                return static_cast<int32_t>(random() % 140000) - 70000;
        }
    };
}

// The generator is passed by reference, so one more or one fewer draw here changes the parameters
// and widths of every later round.
void randomiseState(std::mt19937& random) {
    std::uniform_int_distribution<int32_t> word(-32768, 32767);
    DevelopState& s = testState();
    s.processingMode = static_cast<int16_t>(random() % 3 == 0 ? 1 : 0);
    // Gives -1 to 3. A draw divisible by 5 makes the unsigned 0 - 1 wrap, and the narrowing to 16
    // bits turns that into -1.
    s.sharpnessLevel = static_cast<int16_t>(random() % 5 - 1);
    for (int16_t& w : s.apertureParams) {
        w = static_cast<int16_t>(word(random));
    }
    // Often valid forms, so that the later steps run too.
    if (random() % 2 == 0) {
        // These writes must follow the random fill, which would otherwise overwrite them; the
        // words outside 3 to 8 stay random.
        s.apertureParams[3] = 5;
        s.apertureParams[4] = 6;
        s.apertureParams[5] = static_cast<int16_t>(random() % 3);
        s.apertureParams[6] = 3;
        s.apertureParams[7] = 2;
        s.apertureParams[8] = static_cast<int16_t>(random() % 16 - 8);
    }
    for (int16_t& w : s.lumaMixTable) {
        w = static_cast<int16_t>(word(random));
    }
    for (int16_t& w : s.yMainParams) {
        w = static_cast<int16_t>(word(random));
    }
    for (int16_t& w : s.filterParams) {
        w = static_cast<int16_t>(word(random));
    }
    for (int16_t& w : s.lumaWeights) {
        w = static_cast<int16_t>(word(random));
    }
    // The gain and the two mix values take all 32 bits, so about half of them are negative.
    s.yMainGain = static_cast<int32_t>(random());
    s.lumaMixA = static_cast<int32_t>(random());
    s.lumaMixB = static_cast<int32_t>(random());
}

TEST_F(LumaApertureExtremesTest, NoUndefinedBehaviourAndSamplesInRange) {
    std::mt19937 random(2024);
    for (int round = 0; round < 40; ++round) {
        // The state is set before any stage exists, so the whole round sees one parameter set
        // whenever a stage reads it.
        randomiseState(random);
        const int width = 1 + static_cast<int>(random() % 12);
        const int32_t mode = round % 2 == 0 ? 1 : 2;
        // The sources use seeds round to round + 5, so neighbouring rounds share sample streams:
        // horLpf in round 0 and afilter in round 1 both use seed 1. State and mode still differ.
        const uint32_t seed = static_cast<uint32_t>(round);
        testing::LineSource afilter(kind::kAFilter, 1, width, wildFill(seed));
        testing::LineSource horLpf(kind::kHorLpf, 1, width, wildFill(seed + 1));
        testing::LineSource hokan(kind::kHokanVHProc, 4, width, wildFill(seed + 2));
        testing::LineSource green(kind::kHPaiNotchLpf, 1, width, wildFill(seed + 3));
        testing::LineSource chroma(kind::kChromaSuppress, 3, width, wildFill(seed + 4));
        testing::LineSource colour(kind::kColorSystem, 3, width, wildFill(seed + 5));
        YMixStage yMix("Ramen to YMIX", width, 64, 0, mode, testState());
        YMainStage yMain("YMain Procs", width, 64, 0, mode, testState());
        HApcStage hApc("H-APC Procs", width, 64, testState());
        RApcStage rApc("R-APC Procs", width, 64, testState());
        VApcStage vApc("V-APC Procs", width, 64, testState());
        BCApcStage bcApc("BC-APC Procs", width, 64, testState());
        PictureGeometry geometry{};
        // The last column is an inclusive index: a width of 12 stores 11.
        geometry.word[PictureGeometry::kLastColumn] = static_cast<uint16_t>(width - 1);
        RgbOutputStage output("LastStage - RGB出力回路", width, 64, mode, geometry);
        EXPECT_EQ(output.connect(&colour), RESULT_OK);
        EXPECT_EQ(output.connect(&yMain), RESULT_OK);
        for (Component* c :
             std::initializer_list<Component*>{&yMix, &colour, &hApc, &rApc, &vApc}) {
            EXPECT_EQ(yMain.connect(c), RESULT_OK);
        }
        EXPECT_EQ(yMix.connect(&afilter), RESULT_OK);
        EXPECT_EQ(yMix.connect(&horLpf), RESULT_OK);
        EXPECT_EQ(yMix.connect(&hokan), RESULT_OK);
        EXPECT_EQ(hApc.connect(&yMix), RESULT_OK);
        EXPECT_EQ(hApc.connect(&bcApc), RESULT_OK);
        // The casts give both list entries one type; a braced list of different pointer types
        // cannot be deduced here.
        for (Component* c : {static_cast<Component*>(&rApc), static_cast<Component*>(&vApc)}) {
            EXPECT_EQ(c->connect(&green), RESULT_OK);
            EXPECT_EQ(c->connect(&bcApc), RESULT_OK);
        }
        EXPECT_EQ(bcApc.connect(&green), RESULT_OK);
        EXPECT_EQ(bcApc.connect(&chroma), RESULT_OK);

        int32_t result = output.prime(10);
        for (int32_t line = 11; line < 14 && result == 0; ++line) {
            result = output.step(line);
        }
        if (result == 0) {
            const int32_t top = mode == 2 ? 65535 : 255;
            const int32_t* rgb = output.outputLine(0, 0);
            // Port 0 carries three values per column, so a width of 12 means 36 values to check.
            for (int i = 0; i < 3 * width; ++i) {
                ASSERT_GE(rgb[i], 0) << "round " << round;
                ASSERT_LE(rgb[i], top) << "round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace rawmill
