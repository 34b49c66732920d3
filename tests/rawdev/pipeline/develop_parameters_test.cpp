#include "pipeline/develop_parameters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input/picture_properties.h"
#include "pipeline/colour_tuning.h"
#include "pipeline/develop_state.h"
#include "pipeline/white_balance_gains.h"
#include "pipeline/wrapping_arith.h"
#include "rawmill/rawmill.h"

namespace rawmill {
namespace {

// Positions of the tuning block's tables, in 16-bit values.
constexpr int kMatrixValues = 9;
constexpr int kHueValues = kMatrixValues + 18 * 9;
constexpr int kSaturationValues = kHueValues + 18 * 5;
constexpr int kLumaWeightValues = kSaturationValues + 24 * 7;

// A picture property record that derives cleanly, with helpers to change single values.
class Picture {
  public:
    Picture() : properties_(std::make_unique<PictureProperties>()) {
        std::memset(properties_.get(), 0, sizeof(PictureProperties));
        setU16(props::kSensitivityCode, 160);
        tuning(1, 16);
        tuning(6, 100);  // saturation scale S
        for (int g = -2; g <= 3; ++g) {
            for (int r = 0; r < 3; ++r) {
                matrixBreakpoint(g, r, static_cast<int16_t>(4000 + 1500 * r));
                hueBreakpoint(g, r, static_cast<int16_t>(4000 + 1500 * r));
            }
            for (int s = 0; s < 4; ++s) {
                saturation(g, s, 0, 100);  // V = value 0 of group 0 step 0 = 100 = S
            }
        }
        for (int r = 0; r < 3; ++r) {
            tuning(kLumaWeightValues + 4 * r, static_cast<int16_t>(4000 + 1500 * r));
        }
        for (int slot = 0; slot < 8; ++slot) {
            setU16(props::kPresetTemperatures + 2 * slot, 3000 + 500 * slot);
            for (int p = 0; p < 4; ++p) {
                setU16(props::kPresetGains + 8 * slot + 2 * p, 1000 + 10 * slot + p);
            }
        }
        for (int q = 0; q < 3; ++q) {
            for (int i = 0; i < 4; ++i) {
                setU16(props::kCalibrationQuadruples + 8 * q + 2 * i, 1000);
            }
        }
        for (int i = 0; i < 10; ++i) {
            setU16(props::kCalibrationTable + 2 * i, 10000 - 500 * i);
        }
        setU16(props::kGainScale, 1024);
    }

    const PictureProperties* get() const { return properties_.get(); }
    uint8_t* bytes() { return properties_->bytes(); }

    void setU16(size_t offset, int32_t value) {
        bytes()[offset] = static_cast<uint8_t>(value);
        bytes()[offset + 1] = static_cast<uint8_t>(value >> 8);
    }
    void setU32(size_t offset, int32_t value) {
        setU16(offset, value & 0xFFFF);
        setU16(offset + 2, static_cast<int32_t>(static_cast<uint32_t>(value) >> 16));
    }
    void tuning(int index, int16_t value) { setU16(props::kColourTuningBlock + 2 * index, value); }
    void matrixBreakpoint(int group, int record, int16_t value) {
        tuning(kMatrixValues + ((group + 2) * 3 + record) * 9, value);
    }
    // Value 1..8 (a..h) of a matrix record.
    void matrixValue(int group, int record, int value, int16_t v) {
        tuning(kMatrixValues + ((group + 2) * 3 + record) * 9 + value, v);
    }
    void hueBreakpoint(int group, int record, int16_t value) {
        tuning(kHueValues + ((group + 2) * 3 + record) * 5, value);
    }
    // Hue value 1..4 (h1..h4).
    void hueValue(int group, int record, int value, int16_t v) {
        tuning(kHueValues + ((group + 2) * 3 + record) * 5 + value, v);
    }
    void saturation(int group, int step, int value, int16_t v) {
        tuning(kSaturationValues + ((group + 2) * 4 + step) * 7 + value, v);
    }
    void lumaWeight(int record, int weight, int16_t v) {
        tuning(kLumaWeightValues + 4 * record + 1 + weight, v);
    }
    // Marks every 16-bit word of set `index` of a stage-parameter table with `mark`.
    void markSet(size_t base, size_t setBytes, int index, int16_t mark) {
        for (size_t b = 0; b < setBytes; b += 2) {
            setU16(props::kStageParameters + base + setBytes * index + b, mark);
        }
    }

  private:
    std::unique_ptr<PictureProperties> properties_;
};

// A state with a neutral option block: preset mode 0, all levels 0, no gains yet.
DevelopState neutralState() {
    DevelopState state{};
    return state;
}

struct Derivation {
    DevelopState state = neutralState();
    ColourTuning tuning{};
    std::array<uint8_t, kOptionBlockSize> options{};

    int32_t run(const Picture& picture) {
        return deriveDevelopParameters(state, tuning, picture.get(), options.data());
    }
};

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
        int16_t s5 = -9;
        int16_t s4 = -9;
        EXPECT_EQ(sensitivityIndex(*picture.get(), 5, s5), c.result) << c.raw;
        EXPECT_EQ(sensitivityIndex(*picture.get(), 4, s4), c.result) << c.raw;
        if (c.result == RESULT_OK) {
            EXPECT_EQ(s5, c.s5) << c.raw;
            EXPECT_EQ(s4, c.s4) << c.raw;
        }
    }
    Picture picture;
    int16_t step = 0;
    EXPECT_EQ(sensitivityIndex(*picture.get(), 3, step), RESULT_BAD_PARAMETER);
    EXPECT_EQ(sensitivityIndex(*picture.get(), 6, step), RESULT_BAD_PARAMETER);
}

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
    const int16_t expected[12] = {300, -300, -32768, -32768, 30, 40, 50, 60, 70, -70, -80, 80};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(record.coefficients[i], expected[i]) << i;
    }
    EXPECT_EQ(tuning.lumaWeightRecords[2].breakpoint, 7000);

    // Format word 15: refused, tables after the scalars left as they were.
    picture.tuning(0, 1234);
    picture.tuning(1, 15);
    picture.matrixValue(1, 2, 1, 999);
    EXPECT_EQ(loadColourTuning(picture.bytes() + props::kColourTuningBlock, tuning),
              RESULT_BAD_TUNING);
    EXPECT_EQ(tuning.tuningScalars[0], 1234);
    EXPECT_EQ(tuning.matrixRecords[3][2].coefficients[0], 300);
}

TEST(DeriveDevelopParametersTest, BadTuningFormatStopsTheDerivation) {
    Picture picture;
    picture.tuning(1, 15);
    Derivation d;
    EXPECT_EQ(d.run(picture), RESULT_BAD_TUNING);
    EXPECT_EQ(d.state.gainsValid, 0);
}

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
        d.state.colourTemperature = -5;
        d.state.*(c.field) = c.value;
        EXPECT_EQ(d.run(picture), c.result) << c.value;
        if (c.result != RESULT_OK) {
            EXPECT_EQ(d.state.colourTemperature, -5) << "derived before refusing";
            EXPECT_EQ(propertiesOf(d.state), nullptr);
        }
    }
}

TEST(DeriveDevelopParametersTest, MissingPropertiesAreReported) {
    Derivation d;
    EXPECT_EQ(deriveDevelopParameters(d.state, d.tuning, nullptr, d.options.data()),
              RESULT_MISSING);
}

TEST(DeriveDevelopParametersTest, PresetModesUseTheirSlots) {
    struct Case {
        int16_t mode;
        int slot;
    };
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

TEST(DeriveDevelopParametersTest, GreyPointModeTakesCameraTemperatureAndScalesCallerGains) {
    Picture picture;
    picture.setU16(props::kWhiteBalanceSetting, 8);  // camera preset 8: slot 2
    picture.setU16(props::kGainScale, 1536);
    Derivation d;
    d.state.whiteBalanceMode = -1;
    d.state.gainsValid = 1;
    const int32_t gains[4] = {2000, 1024, 1023, -7};
    std::memcpy(d.state.whiteBalanceGains, gains, sizeof gains);
    ASSERT_EQ(d.run(picture), RESULT_OK);
    EXPECT_EQ(d.state.colourTemperature, 3000 + 500 * 2);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(whiteBalanceGain(d.state, p), gains[p] * 1536 / 1024) << p;
    }
    // The caller learns the gains before scaling.
    int32_t written[4];
    std::memcpy(written, d.options.data() + 58, sizeof written);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(written[p], gains[p]) << p;
    }
}

TEST(DeriveDevelopParametersTest, GreyPointModeWithoutGainsUsesSlotZero) {
    Picture picture;
    picture.setU16(props::kWhiteBalanceSetting, 4);
    picture.setU16(props::kGainScale, 512);
    Derivation d;
    d.state.whiteBalanceMode = -1;
    ASSERT_EQ(d.run(picture), RESULT_OK);
    EXPECT_EQ(d.state.colourTemperature, 3000 + 500 * 5);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(whiteBalanceGain(d.state, p), (1000 + p) / 2) << p;
    }
}

TEST(DeriveDevelopParametersTest, WritesBackOnlyTheWhiteBalanceBlock) {
    Picture picture;
    Derivation d;
    d.state.whiteBalanceMode = 6;
    d.state.customTemperature = 4321;
    d.state.reserved74[3] = 0x5A;
    d.options.fill(0xEE);
    ASSERT_EQ(d.run(picture), RESULT_OK);
    for (size_t i = 0; i < d.options.size(); ++i) {
        if (i >= kGainsBlockStart && i < kGainsBlockEnd) {
            EXPECT_EQ(d.options[i], stateBytes(d.state)[i]) << i;
        } else {
            EXPECT_EQ(d.options[i], 0xEE) << i;
        }
    }
    int32_t temperature;
    std::memcpy(&temperature, d.options.data() + 92, 4);
    EXPECT_EQ(temperature, 4321);
}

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
    const int32_t factor = 1024 * 2000 / 4000;  // Q2 greens over Q1 greens
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(base[p], 832) << p;
        EXPECT_EQ(whiteBalanceGain(d.state, p), base[p] * factor / 1024 * 2048 / 1024) << p;
    }
    int32_t written[4];
    std::memcpy(written, d.options.data() + 58, sizeof written);
    EXPECT_EQ(written[0], 832);
    EXPECT_EQ(d.options[52], 1);  // gainsValid
}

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
    picture.setU16(props::kCalibrationQuadruples + 2, 0);
    picture.setU16(props::kCalibrationQuadruples + 4, 0);
    Derivation d;
    d.state.whiteBalanceMode = 9;
    d.state.customTemperature = 5000;
    EXPECT_EQ(d.run(picture), RESULT_BAD_PARAMETER);
    EXPECT_EQ(d.options[52], 1);
}

TEST(DeriveDevelopParametersTest, ColourTablesFollowTheTemperature) {
    // Breakpoints 4000, 5500, 7000; record r of matrix group 0 has a = 100 * (r + 1).
    struct Case {
        int16_t presetTemperature;
        int16_t expectedA;
    };
    const Case cases[] = {
        {3999, 100},               // below the first breakpoint: record 0 exactly
        {4000, 100}, {4750, 150},  // halfway to record 1
        {5500, 200}, {6625, 275},  // three quarters to record 2
        {7000, 300},               // at the last breakpoint: record 2 exactly
        {9000, 300},
    };
    for (const Case& c : cases) {
        Picture picture;
        picture.setU16(props::kPresetTemperatures, c.presetTemperature);
        for (int r = 0; r < 3; ++r) {
            picture.matrixValue(0, r, 1, static_cast<int16_t>(100 * (r + 1)));
            picture.lumaWeight(r, 2, static_cast<int16_t>(-10 * (r + 1)));
            picture.hueValue(0, r, 1, static_cast<int16_t>(20 * (r + 1)));
        }
        Derivation d;
        ASSERT_EQ(d.run(picture), RESULT_OK);
        EXPECT_EQ(d.state.colourMatrix[0], c.expectedA) << c.presetTemperature;
        EXPECT_EQ(d.state.colourMatrix[1], -c.expectedA) << c.presetTemperature;
        EXPECT_EQ(d.state.lumaWeights[2], -c.expectedA / 10) << c.presetTemperature;
        EXPECT_EQ(d.state.hueMix[2], c.expectedA / 5) << c.presetTemperature;  // h1
    }
}

TEST(DeriveDevelopParametersTest, GroupsFollowTheLevels) {
    struct Case {
        int16_t colourLevel, colourSpace, hueLevel;
        int matrixGroup;
    };
    const Case cases[] = {
        {-2, 0, 2, -2},
        {1, 0, -1, 1},
        {0, 1, 0, 3},
        {-1, 1, 1, 3},
    };
    for (const Case& c : cases) {
        Picture picture;
        for (int g = -2; g <= 3; ++g) {
            for (int r = 0; r < 3; ++r) {
                picture.matrixValue(g, r, 3, static_cast<int16_t>(g * 11));  // c
                picture.hueValue(g, r, 2, static_cast<int16_t>(g * 13));     // h2
            }
        }
        Derivation d;
        d.state.colourLevel = c.colourLevel;
        d.state.colourSpaceSelect = c.colourSpace;
        d.state.hueLevel = c.hueLevel;
        ASSERT_EQ(d.run(picture), RESULT_OK);
        EXPECT_EQ(d.state.colourMatrix[4], c.matrixGroup * 11);
        EXPECT_EQ(d.state.hueMix[3], c.hueLevel * 13);
    }
}

TEST(DeriveDevelopParametersTest, HueOffsetsShiftH3AndH4) {
    Picture picture;
    picture.tuning(2, 40);  // A
    picture.tuning(3, -5);  // B
    for (int r = 0; r < 3; ++r) {
        picture.hueValue(1, r, 3, 500);
        picture.hueValue(1, r, 4, 32767);
    }
    picture.hueValue(0, 1, 3, 30);  // h3' and h4' of group 0 record 1
    picture.hueValue(0, 1, 4, -10);
    Derivation d;
    d.state.hueLevel = 1;
    ASSERT_EQ(d.run(picture), RESULT_OK);
    EXPECT_EQ(d.state.hueMix[0], 500 + 40 - 30);
    EXPECT_EQ(d.state.hueMix[1], static_cast<int16_t>(32767 - 5 + 10));  // 16-bit wrap
}

TEST(DeriveDevelopParametersTest, SaturationRecordSourceScaleAndOrder) {
    struct Case {
        int16_t colourLevel, colourSpace;
        int16_t sensitivityRaw;
        const char* source;  // "tuning group g step s" or "fixed"
        int group, step;
    };
    const Case cases[] = {
        {1, 0, 256, "tuning", 1, 1}, {-2, 0, 320, "tuning", -2, 3}, {0, 1, 288, "tuning", 3, 2},
        {2, 1, 160, "fixed", 2, 0},  {-1, 1, 160, "fixed", -1, 0},
    };
    for (const Case& c : cases) {
        Picture picture;
        picture.setU16(props::kSensitivityCode, c.sensitivityRaw);
        picture.tuning(6, 150);  // S = 150, V = 100
        for (int g = -2; g <= 3; ++g) {
            for (int s = 0; s < 4; ++s) {
                if (g == 0 && s == 0) {
                    continue;  // V stays 100
                }
                picture.saturation(g, s, 0, static_cast<int16_t>(50 + g * 10 + s));
                for (int v = 1; v < 7; ++v) {
                    picture.saturation(g, s, v, static_cast<int16_t>(1000 * v + 10 * (g + 2) + s));
                }
            }
        }
        Derivation d;
        d.state.colourLevel = c.colourLevel;
        d.state.colourSpaceSelect = c.colourSpace;
        ASSERT_EQ(d.run(picture), RESULT_OK);
        int16_t record[7];
        if (std::string(c.source) == "fixed") {
            std::memcpy(record, kFixedSaturationRecords[c.group + 2], sizeof record);
        } else {
            record[0] = static_cast<int16_t>((50 + c.group * 10 + c.step) * 150 / 100);
            for (int v = 1; v < 7; ++v) {
                record[v] = static_cast<int16_t>(1000 * v + 10 * (c.group + 2) + c.step);
            }
        }
        const int order[7] = {0, 3, 4, 2, 1, 5, 6};
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(d.state.colourSystemLevels[i], record[order[i]])
                << c.colourLevel << "/" << c.colourSpace << " word " << i;
        }
    }
}

TEST(DeriveDevelopParametersTest, ScaledSaturationIsLimitedTo255) {
    Picture picture;
    picture.tuning(6, 1000);          // S
    picture.saturation(1, 0, 0, 30);  // 30 * 1000 / 100 = 300
    Derivation d;
    d.state.colourLevel = 1;
    ASSERT_EQ(d.run(picture), RESULT_OK);
    EXPECT_EQ(d.state.colourSystemLevels[0], 255);
    // A result beyond 16 bits wraps first and then may fall under the limit.
    picture.tuning(6, 32767);
    picture.saturation(1, 0, 0, 2000);  // 2000 * 32767 / 100 = 655340 -> 0x9FFEC -> -20
    ASSERT_EQ(d.run(picture), RESULT_OK);
    EXPECT_EQ(d.state.colourSystemLevels[0], static_cast<int16_t>(655340));
}

TEST(DeriveDevelopParametersTest, ZeroSaturationReferenceIsRefusedOnlyWhenUsed) {
    Picture picture;
    picture.saturation(0, 0, 0, 0);
    Derivation tuned;
    EXPECT_EQ(tuned.run(picture), RESULT_BAD_PARAMETER);
    Derivation fixed;  // colour space 1 with level 1 takes the fixed record
    fixed.state.colourSpaceSelect = 1;
    fixed.state.colourLevel = 1;
    EXPECT_EQ(fixed.run(picture), RESULT_OK);
}

TEST(DeriveDevelopParametersTest, StageParameterSetsFollowLevelsAndSensitivity) {
    struct Case {
        int16_t sharpness, colourLevel, colourSpace, tone;
        int16_t sensitivityRaw;
        int k, j, s5;
    };
    const Case cases[] = {
        {-2, -2, 0, -2, 160, 0, 0, 0}, {2, 2, 1, 2, 320, 4, 9, 4},  {3, 0, 0, 0, 224, 2, 4, 1},
        {0, 1, 1, -1, 288, 2, 7, 3},   {1, -1, 0, 1, 256, 3, 2, 2},
    };
    for (const Case& c : cases) {
        Picture picture;
        picture.setU16(props::kSensitivityCode, c.sensitivityRaw);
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
        SCOPED_TRACE(testing::Message() << "sharpness " << c.sharpness << " colour "
                                        << c.colourLevel << " space " << c.colourSpace);
        EXPECT_EQ(d.state.sharpnessSet, c.k);
        EXPECT_EQ(d.state.chromaSet, c.j);
        EXPECT_EQ(d.state.sensitivityStep5, c.s5);
        EXPECT_EQ(d.state.filterParams[0], 100 + c.k);
        EXPECT_EQ(d.state.filterParams[13], 100 + c.k);
        EXPECT_EQ(d.state.apertureParams[87], 200 + c.s5);
        EXPECT_EQ(d.state.yMainGain, (300 + c.k) * 65537);
        EXPECT_EQ(d.state.chromaSuppressLevels[7], 400 + c.s5);
        EXPECT_EQ(d.state.colourSystemNoise[2], 500 + c.s5);
        EXPECT_EQ(d.state.lumaMixTable[39], 600 + 5 * (c.tone + 2) + c.s5);
        EXPECT_EQ(d.state.chromaSuppressParams[3], 700 + c.j);
        EXPECT_EQ(d.state.yMainParams[11], 800 + c.j);
    }
}

TEST(DeriveDevelopParametersTest, FixedStageParametersAreCopied) {
    Picture picture;
    picture.setU32(props::kStageParameters + 8, -123456);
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
    EXPECT_EQ(propertiesOf(d.state), picture.get());
}

TEST(DeriveDevelopParametersTest, BadSensitivityFailsAfterTheTemperature) {
    Picture picture;
    picture.setU16(props::kSensitivityCode, 200);
    Derivation d;
    d.state.whiteBalanceMode = 1;
    EXPECT_EQ(d.run(picture), RESULT_BAD_PARAMETER);
    EXPECT_EQ(d.state.colourTemperature, 3500);
    EXPECT_EQ(d.state.gainsValid, 0);
}

TEST(DeriveDevelopParametersTest, LibraryInstanceIsUsedByTheShortForm) {
    Picture picture;
    DevelopState& state = developState();
    state = neutralState();
    state.whiteBalanceMode = 5;
    std::array<uint8_t, kOptionBlockSize> options{};
    ASSERT_EQ(deriveDevelopParameters(picture.get(), options.data()), RESULT_OK);
    EXPECT_EQ(state.colourTemperature, 3000 + 500 * 6);
    EXPECT_EQ(colourTuning().tuningScalars[1], 16);
    state = neutralState();
}

TEST(DevelopStateTest, OptionBlockMirrorsTheCallerRecord) {
    DevelopParams params{};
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
