// The derivation of the development parameters: its order of checks, the sensitivity, the stage
// parameter sets and the state it leaves.
#include "pipeline/develop_parameters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "develop_parameters_fixture.h"
#include "input/picture_properties.h"
#include "pipeline/colour_tuning.h"
#include "pipeline/develop_state.h"
#include "pipeline/white_balance_gains.h"
#include "pipeline/wrapping_arith.h"
#include "rawmill/rawmill.h"

namespace rawmill {
namespace {

using testing::Derivation;
using testing::neutralState;
using testing::Picture;

// Each accepted code is the raw value divided by 4, and the second argument chooses between a
// five-step and a four-step scale. On the five-step scale 40 and 48 share step 0 and 56, 64, 72
// and 80 give 1 to 4; the four-step scale also folds 56 into step 0, so raw 256 gives 64 and lands
// on step 2 of five but step 1 of four.
TEST(SensitivityIndexTest, MapsTheSixCameraCodes) {
    struct Case {
        int32_t raw;
        int32_t result;
        int16_t s5, s4;
    };
    const Case cases[] = {
        {160, RESULT_OK, 0, 0},
        {192, RESULT_OK, 0, 0},
        {224, RESULT_OK, 1, 0},
        {256, RESULT_OK, 2, 1},
        {288, RESULT_OK, 3, 2},
        {320, RESULT_OK, 4, 3},
        {163, RESULT_OK, 0, 0},  // 163 / 4 truncates to 40
        {200, RESULT_BAD_PARAMETER, 0, 0},
        {0, RESULT_BAD_PARAMETER, 0, 0},
        {-160, RESULT_BAD_PARAMETER, 0, 0},
        {324, RESULT_BAD_PARAMETER, 0, 0},
    };
    for (const Case& c : cases) {
        Picture picture;
        picture.setU16(props::kSensitivityCode, c.raw);
        // No step is negative, so -9 exposes a successful call that left its output unwritten. On
        // refusal the outputs are not compared.
        int16_t s5 = -9;
        int16_t s4 = -9;
        EXPECT_EQ(sensitivityIndex(*picture.get(), 5, s5), c.result) << c.raw;
        EXPECT_EQ(sensitivityIndex(*picture.get(), 4, s4), c.result) << c.raw;
        if (c.result == RESULT_OK) {
            EXPECT_EQ(s5, c.s5) << c.raw;
            EXPECT_EQ(s4, c.s4) << c.raw;
        }
    }
    // The fixture's code 160 is valid, so these refusals come from the step count alone: 4 and 5
    // are the accepted ones.
    Picture picture;
    int16_t step = 0;
    EXPECT_EQ(sensitivityIndex(*picture.get(), 3, step), RESULT_BAD_PARAMETER);
    EXPECT_EQ(sensitivityIndex(*picture.get(), 6, step), RESULT_BAD_PARAMETER);
}

// Eight stored values a to h become twelve coefficients: a, -a, b, -b, c, d, e, f, g, -g, -h, h.
// Group numbers start at -2, so group 1 of the fixture is read back as matrixRecords[3].
TEST(ColourTuningTest, SpreadsMatrixValuesAndStopsAtABadFormat) {
    Picture picture;
    picture.matrixValue(1, 2, 1, 300);     // a
    picture.matrixValue(1, 2, 2, -32768);  // b: its negation wraps
    for (int v = 3; v <= 8; ++v) {
        picture.matrixValue(1, 2, v, static_cast<int16_t>(10 * v));
    }
    ColourTuning tuning{};
    ASSERT_EQ(loadColourTuning(picture.bytes() + props::kColourTuningBlock, tuning), RESULT_OK);
    const MatrixRecord& record = tuning.matrixRecords[3][2];
    EXPECT_EQ(record.breakpoint, 7000);
    // b is -32768, which has no positive counterpart in 16 bits, so b and its negation are both
    // expected as -32768. The last pair is reversed: -80 comes before 80.
    const int16_t expected[12] = {300, -300, -32768, -32768, 30, 40, 50, 60, 70, -70, -80, 80};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(record.coefficients[i], expected[i]) << i;
    }
    EXPECT_EQ(tuning.lumaWeightRecords[2].breakpoint, 7000);

    // Format word 15: refused, tables after the scalars left as they were.
    picture.tuning(0, 1234);
    // The fixture stores 16 in this word. The scalars, this word among them, are loaded before the
    // format is judged, so a refusal leaves the new 1234 in place while the matrix record keeps
    // the 300 of the earlier load instead of 999.
    picture.tuning(1, 15);
    picture.matrixValue(1, 2, 1, 999);
    EXPECT_EQ(loadColourTuning(picture.bytes() + props::kColourTuningBlock, tuning),
              RESULT_BAD_TUNING);
    EXPECT_EQ(tuning.tuningScalars[0], 1234);
    EXPECT_EQ(tuning.matrixRecords[3][2].coefficients[0], 300);
}

// The loader's own error code must come back unchanged, and no gains may be marked valid.
TEST(DeriveDevelopParametersTest, BadTuningFormatStopsTheDerivation) {
    Picture picture;
    picture.tuning(1, 15);
    Derivation d;
    EXPECT_EQ(d.run(picture), RESULT_BAD_TUNING);
    EXPECT_EQ(d.state.gainsValid, 0);
}

// The cases sit at the edges of the permitted ranges: -2 to 2 for the tone, colour and hue levels,
// -2 to 3 for sharpness, and 0 or 1 for the colour space.
TEST(DeriveDevelopParametersTest, OutOfRangeLevelsAreRefusedFirst) {
    struct Case {
        int16_t DevelopState::*field;
        int16_t value;
        int32_t result;
    };
    const Case cases[] = {
        {&DevelopState::toneLevel, -3, RESULT_BAD_PARAMETER},
        {&DevelopState::toneLevel, 3, RESULT_BAD_PARAMETER},
        {&DevelopState::toneLevel, 2, RESULT_OK},
        {&DevelopState::colourLevel, 3, RESULT_BAD_PARAMETER},
        {&DevelopState::colourLevel, -2, RESULT_OK},
        {&DevelopState::hueLevel, -3, RESULT_BAD_PARAMETER},
        {&DevelopState::hueLevel, 2, RESULT_OK},
        {&DevelopState::sharpnessLevel, 4, RESULT_BAD_PARAMETER},
        {&DevelopState::sharpnessLevel, -3, RESULT_BAD_PARAMETER},
        {&DevelopState::sharpnessLevel, 3, RESULT_OK},
        {&DevelopState::colourSpaceSelect, 2, RESULT_BAD_PARAMETER},
        {&DevelopState::colourSpaceSelect, -1, RESULT_BAD_PARAMETER},
        {&DevelopState::colourSpaceSelect, -10, RESULT_BAD_PARAMETER},  // an unreplaced as-shot
    };
    for (const Case& c : cases) {
        Picture picture;
        Derivation d;
        // A marker the derivation would replace with a preset temperature. Finding it intact, with
        // no property pointer stored, proves that the level checks run before the state is
        // changed.
        d.state.colourTemperature = -5;
        d.state.*(c.field) = c.value;
        EXPECT_EQ(d.run(picture), c.result) << c.value;
        if (c.result != RESULT_OK) {
            EXPECT_EQ(d.state.colourTemperature, -5) << "derived before refusing";
            EXPECT_EQ(propertiesOf(d.state), nullptr);
        }
    }
}

// The levels are neutral here, so the null record is what decides the result.
TEST(DeriveDevelopParametersTest, MissingPropertiesAreReported) {
    Derivation d;
    EXPECT_EQ(deriveDevelopParameters(d.state, d.tuning, nullptr, d.options.data()),
              RESULT_MISSING);
}

// Each table in the stage-parameter block is filled so that a word names its own table and set,
// and the derived state then shows which set was copied. The hundreds identify the table and the
// remainder the set index.
TEST(DeriveDevelopParametersTest, StageParameterSetsFollowLevelsAndSensitivity) {
    struct Case {
        int16_t sharpness, colourLevel, colourSpace, tone;
        int16_t sensitivityRaw;
        int k, j, s5;
    };
    // k is sharpness + 2, except that sharpness 3 shares set 2 with level 0. j is 2 * (colourLevel
    // + 2) + colourSpace, so the colour spaces alternate within each level: level 1 in space 1
    // gives 2 * 3 + 1 = 7. s5 is the five-step sensitivity.
    const Case cases[] = {
        {-2, -2, 0, -2, 160, 0, 0, 0}, {2, 2, 1, 2, 320, 4, 9, 4},  {3, 0, 0, 0, 224, 2, 4, 1},
        {0, 1, 1, -1, 288, 2, 7, 3},   {1, -1, 0, 1, 256, 3, 2, 2},
    };
    for (const Case& c : cases) {
        Picture picture;
        picture.setU16(props::kSensitivityCode, c.sensitivityRaw);
        // The arguments are the table's byte offset and the byte size of one set. These must match
        // the block's layout: five sets of 28 bytes from 56 end at 196, exactly where the next
        // table starts.
        for (int i = 0; i < 5; ++i) {
            picture.markSet(56, 28, i, static_cast<int16_t>(100 + i));    // filterParams by k
            picture.markSet(196, 176, i, static_cast<int16_t>(200 + i));  // apertureParams by s5
            picture.markSet(1076, 4, i, static_cast<int16_t>(300 + i));   // yMainGain by k
            picture.markSet(3294, 16, i, static_cast<int16_t>(400 + i));  // chroma levels by s5
            picture.markSet(3398, 6, i, static_cast<int16_t>(500 + i));   // noise by s5
        }
        for (int i = 0; i < 25; ++i) {
            picture.markSet(1096, 80, i, static_cast<int16_t>(600 + i));  // luma mix
        }
        for (int i = 0; i < 10; ++i) {
            picture.markSet(3214, 8, i, static_cast<int16_t>(700 + i));   // chroma params by j
            picture.markSet(3442, 24, i, static_cast<int16_t>(800 + i));  // yMain params by j
        }
        Derivation d;
        d.state.sharpnessLevel = c.sharpness;
        d.state.colourLevel = c.colourLevel;
        d.state.colourSpaceSelect = c.colourSpace;
        d.state.toneLevel = c.tone;
        ASSERT_EQ(d.run(picture), RESULT_OK);
        SCOPED_TRACE(::testing::Message() << "sharpness " << c.sharpness << " colour "
                                          << c.colourLevel << " space " << c.colourSpace);
        EXPECT_EQ(d.state.sharpnessSet, c.k);
        EXPECT_EQ(d.state.chromaSet, c.j);
        EXPECT_EQ(d.state.sensitivityStep5, c.s5);
        EXPECT_EQ(d.state.filterParams[0], 100 + c.k);
        // Index 13 is the last of the 14 words in a 28-byte set. The other tables are likewise
        // checked at their last word, so a copy that is too short shows up.
        EXPECT_EQ(d.state.filterParams[13], 100 + c.k);
        EXPECT_EQ(d.state.apertureParams[87], 200 + c.s5);
        // The gain is one 32-bit value made of two equally marked words, and multiplying by 65537
        // repeats the mark in both halves.
        EXPECT_EQ(d.state.yMainGain, (300 + c.k) * 65537);
        EXPECT_EQ(d.state.chromaSuppressLevels[7], 400 + c.s5);
        EXPECT_EQ(d.state.colourSystemNoise[2], 500 + c.s5);
        // The 25 luma mix sets are ordered by tone first and sensitivity second: tone -1 with step
        // 3 selects 5 * 1 + 3 = set 8.
        EXPECT_EQ(d.state.lumaMixTable[39], 600 + 5 * (c.tone + 2) + c.s5);
        EXPECT_EQ(d.state.chromaSuppressParams[3], 700 + c.j);
        EXPECT_EQ(d.state.yMainParams[11], 800 + c.j);
    }
}

// These parameters have one copy each, so neither levels nor sensitivity affect them. The last
// element of each array is compared to catch a wrong length or offset.
TEST(DeriveDevelopParametersTest, FixedStageParametersAreCopied) {
    Picture picture;
    picture.setU32(props::kStageParameters + 8, -123456);
    // Different values in the two halves reveal a swapped word order or a read of only 16 bits.
    picture.setU32(props::kStageParameters + 16, 0x00010002);
    for (int i = 0; i < 13; ++i) {
        picture.setU16(props::kStageParameters + 30 + 2 * i, -i);
    }
    for (int i = 0; i < 59; ++i) {
        picture.setU16(props::kStageParameters + 3096 + 2 * i, 7 * i);
    }
    for (int i = 0; i < 12; ++i) {
        picture.setU16(props::kStageParameters + 3374 + 2 * i, 900 + i);
    }
    picture.setU32(props::kStageParameters + 3428, 111);
    picture.setU32(props::kStageParameters + 3432, -222);
    Derivation d;
    ASSERT_EQ(d.run(picture), RESULT_OK);
    EXPECT_EQ(d.state.colourSystemSelect, -123456);
    EXPECT_EQ(d.state.interpolationSelect, 0x00010002);
    EXPECT_EQ(d.state.interpolationParams[12], -12);
    EXPECT_EQ(d.state.toneCurve[58], 7 * 58);
    EXPECT_EQ(d.state.chromaSuppressCurve[11], 911);
    EXPECT_EQ(chromaSuppressWords(d.state)[12], 900);  // the curve follows the two sets
    EXPECT_EQ(d.state.lumaMixA, 111);
    EXPECT_EQ(d.state.lumaMixB, -222);
    // The state keeps the address of the caller's record, not a copy, so the record must stay
    // alive for as long as the state uses it.
    EXPECT_EQ(propertiesOf(d.state), picture.get());
}

// Pins the order of steps: temperature first, then sensitivity, then gains. Mode 1 selects slot 1,
// hence 3000 + 500 = 3500, which remains in the state after the failure.
TEST(DeriveDevelopParametersTest, BadSensitivityFailsAfterTheTemperature) {
    Picture picture;
    picture.setU16(props::kSensitivityCode, 200);
    Derivation d;
    d.state.whiteBalanceMode = 1;
    EXPECT_EQ(d.run(picture), RESULT_BAD_PARAMETER);
    EXPECT_EQ(d.state.colourTemperature, 3500);
    EXPECT_EQ(d.state.gainsValid, 0);
}

// The option block is taken over as raw bytes, so the fields of DevelopParams and DevelopState
// must keep matching offsets and sizes. A change to one record needs the same change in the other.
TEST(DevelopStateTest, OptionBlockMirrorsTheCallerRecord) {
    DevelopParams params{};
    // The caller's bit pattern 0xFFFE has to read as -2 through the state's signed 16-bit field.
    params.toneLevel = 0xFFFE;  // -2
    params.whiteBalanceMode = 9;
    params.greyPointX = 123456;
    params.gainsValid = 1;
    params.whiteBalanceGains[3] = -99;
    params.customTemperature = 5600;
    DevelopState state{};
    loadOptionBlock(state, reinterpret_cast<const uint8_t*>(&params));
    EXPECT_EQ(state.toneLevel, -2);
    EXPECT_EQ(state.whiteBalanceMode, 9);
    EXPECT_EQ(state.greyPointX, 123456);
    EXPECT_EQ(state.gainsValid, 1);
    EXPECT_EQ(whiteBalanceGain(state, 3), -99);
    EXPECT_EQ(state.customTemperature, 5600);
}

}  // namespace
}  // namespace rawmill
