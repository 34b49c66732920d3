// The white-balance part of the parameter derivation: preset slots, the grey point, custom
// temperatures and what is written back.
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
using testing::Picture;

// The slot sets both the temperature and the four gains. Fixture values encode the slot, so mode 8
// must give slot 2: 4000 and the gains 1020 to 1023.
TEST(DeriveDevelopParametersTest, PresetModesUseTheirSlots) {
    struct Case {
        int16_t mode;
        int slot;
    };
    // Slot 2 belongs to mode 8, so modes 2 to 6 use the slot one above their number. Modes 7, 10
    // and -2 fall to slot 0; -1 and 9 take other paths and have their own tests.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4},  {4, 5}, {5, 6},
                          {6, 7}, {7, 0}, {8, 2}, {10, 0}, {-2, 0}};
    for (const Case& c : cases) {
        Picture picture;
        Derivation d;
        d.state.whiteBalanceMode = c.mode;
        ASSERT_EQ(d.run(picture), RESULT_OK) << c.mode;
        EXPECT_EQ(d.state.colourTemperature, 3000 + 500 * c.slot) << c.mode;
        EXPECT_EQ(d.state.gainsValid, 1);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(whiteBalanceGain(d.state, p), 1000 + 10 * c.slot + p) << c.mode;
        }
    }
}

// With gainsValid set, a preset supplies only the temperature. Without it, mode 3 would load slot
// 4's gains, 1040 to 1043.
TEST(DeriveDevelopParametersTest, ValidCallerGainsPassUnchangedWithPresets) {
    Picture picture;
    picture.setU16(props::kGainScale, 2048);  // ignored by presets
    Derivation d;
    d.state.whiteBalanceMode = 3;
    d.state.gainsValid = 1;
    const int32_t gains[4] = {1500, 1024, 1030, 1900};
    std::memcpy(d.state.whiteBalanceGains, gains, sizeof gains);
    ASSERT_EQ(d.run(picture), RESULT_OK);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(whiteBalanceGain(d.state, p), gains[p]);
    }
}

// In mode -1 the temperature comes from the preset recorded by the camera, while the caller's
// gains are kept and multiplied by the gain scale over 1024.
TEST(DeriveDevelopParametersTest, GreyPointModeTakesCameraTemperatureAndScalesCallerGains) {
    Picture picture;
    picture.setU16(props::kWhiteBalanceSetting, 8);  // camera preset 8: slot 2
    picture.setU16(props::kGainScale, 1536);
    Derivation d;
    d.state.whiteBalanceMode = -1;
    d.state.gainsValid = 1;
    // Products that do not divide evenly pin the rounding toward zero: 1023 * 1536 / 1024 is
    // 1534.5 and gives 1534, and -7 gives -10 where an arithmetic shift would give -11.
    const int32_t gains[4] = {2000, 1024, 1023, -7};
    std::memcpy(d.state.whiteBalanceGains, gains, sizeof gains);
    ASSERT_EQ(d.run(picture), RESULT_OK);
    EXPECT_EQ(d.state.colourTemperature, 3000 + 500 * 2);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(whiteBalanceGain(d.state, p), gains[p] * 1536 / 1024) << p;
    }
    // The caller learns the gains before scaling.
    int32_t written[4];
    // The gains start at byte 58, which is not a multiple of 4, so they are copied out instead of
    // being read through an int32_t pointer.
    std::memcpy(written, d.options.data() + 58, sizeof written);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(written[p], gains[p]) << p;
    }
}

// Temperature and gains come from different slots here: camera setting 4 selects slot 5 for 5500,
// but the fallback gains are slot 0's.
TEST(DeriveDevelopParametersTest, GreyPointModeWithoutGainsUsesSlotZero) {
    Picture picture;
    picture.setU16(props::kWhiteBalanceSetting, 4);
    picture.setU16(props::kGainScale, 512);
    Derivation d;
    d.state.whiteBalanceMode = -1;
    ASSERT_EQ(d.run(picture), RESULT_OK);
    EXPECT_EQ(d.state.colourTemperature, 3000 + 500 * 5);
    for (int p = 0; p < 4; ++p) {
        // Scale 512 halves the gains after the sum is formed, so 1001 becomes 500 and 1003 becomes
        // 501.
        EXPECT_EQ(whiteBalanceGain(d.state, p), (1000 + p) / 2) << p;
    }
}

TEST(DeriveDevelopParametersTest, WritesBackOnlyTheWhiteBalanceBlock) {
    Picture picture;
    Derivation d;
    d.state.whiteBalanceMode = 6;
    d.state.customTemperature = 4321;
    d.state.reserved74[3] = 0x5A;
    // A fill that differs from the zeroed state makes each byte written outside the block visible.
    d.options.fill(0xEE);
    ASSERT_EQ(d.run(picture), RESULT_OK);
    for (size_t i = 0; i < d.options.size(); ++i) {
        if (i >= kGainsBlockStart && i < kGainsBlockEnd) {
            // The final state can serve as the reference because a preset leaves the gains
            // unscaled after the write-back.
            EXPECT_EQ(d.options[i], stateBytes(d.state)[i]) << i;
        } else {
            EXPECT_EQ(d.options[i], 0xEE) << i;
        }
    }
    int32_t temperature;
    std::memcpy(&temperature, d.options.data() + 92, 4);
    // Mode 6 derives 6500 from slot 7, yet the custom temperature travels back as the caller set
    // it.
    EXPECT_EQ(temperature, 4321);
}

// A custom temperature goes through three stages: base gains from the second quadruple, a
// correction by the ratio of green sums, then the gain scale. The caller receives the base gains.
TEST(DeriveDevelopParametersTest, CustomTemperatureGainsAreCorrectedAndScaled) {
    Picture picture;
    // Calibration: chromaticity (0, 0) everywhere, neutral quadruples, unequal first greens so
    // that the correction factor is not unity below the first calibration temperature.
    picture.setU16(props::kCalibrationQuadruples + 2, 3000);  // Q1 G1
    picture.setU16(props::kGainScale, 2048);
    Derivation d;
    d.state.whiteBalanceMode = 9;
    d.state.customTemperature = 100;  // far below every calibration temperature
    ASSERT_EQ(d.run(picture), RESULT_OK);
    EXPECT_EQ(d.state.colourTemperature, 100);

    const CalibrationTable table = readCalibrationTable(*picture.get());
    int32_t base[4];
    ASSERT_EQ(gainsForTemperature(table, readCalibrationLevels(*picture.get(), 2), 100, base),
              RESULT_OK);
    // Q1's greens sum to 3000 + 1000 and Q2's to 1000 + 1000, so the factor is 512, or one half in
    // units of 1024.
    const int32_t factor = 1024 * 2000 / 4000;  // Q2 greens over Q1 greens
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(base[p], 832) << p;
        // The division after each stage is part of the expected result: 832 * 512 / 1024 = 416,
        // then 416 * 2048 / 1024 = 832.
        EXPECT_EQ(whiteBalanceGain(d.state, p), base[p] * factor / 1024 * 2048 / 1024) << p;
    }
    int32_t written[4];
    std::memcpy(written, d.options.data() + 58, sizeof written);
    EXPECT_EQ(written[0], 832);
    EXPECT_EQ(d.options[52], 1);  // gainsValid
}

// Where the zero sits decides how far the derivation gets. A zero Q2 green prevents the base
// gains, so gainsValid at byte 52 stays 0 in the caller's block.
TEST(DeriveDevelopParametersTest, CustomTemperatureWithZeroGreenLevelsIsRefused) {
    struct Case {
        size_t offset;  // a level set to 0
        bool wroteBack;
    };
    const Case cases[] = {
        {props::kCalibrationQuadruples + 8 + 2, false},  // Q2 G1: no gains
        {props::kCalibrationQuadruples + 8 + 4, false},  // Q2 G2
    };
    for (const Case& c : cases) {
        Picture picture;
        picture.setU16(c.offset, 0);
        Derivation d;
        d.state.whiteBalanceMode = 9;
        d.state.customTemperature = 5000;
        EXPECT_EQ(d.run(picture), RESULT_BAD_PARAMETER);
        EXPECT_EQ(d.options[52], c.wroteBack ? 1 : 0);
    }
    // Q1 greens both 0: the gains exist and reach the caller, the correction cannot be made.
    Picture picture;
    // Both greens must be zero to make their sum, the divisor of the correction factor, zero.
    picture.setU16(props::kCalibrationQuadruples + 2, 0);
    picture.setU16(props::kCalibrationQuadruples + 4, 0);
    Derivation d;
    d.state.whiteBalanceMode = 9;
    d.state.customTemperature = 5000;
    EXPECT_EQ(d.run(picture), RESULT_BAD_PARAMETER);
    // The write-back precedes the correction, so the caller sees valid gains although the call
    // reports an error.
    EXPECT_EQ(d.options[52], 1);
}

}  // namespace
}  // namespace rawmill
