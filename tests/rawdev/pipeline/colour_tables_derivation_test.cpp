// The colour tables of the parameter derivation: temperature, level groups, hue and saturation.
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

// Expects a straight line between neighbouring records: 4750 lies 750 / 1500 past the first
// breakpoint, so 100 becomes 150. Outside the breakpoints the end record holds.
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
            // All three tables are multiples of one ramp, so one expected value serves them all.
            // At 6625 the weight is -27.5, and the expected -275 / 10 drops the fraction to give
            // -27.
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

// Colour space 0 takes the matrix group from the colour level, and colour space 1 takes group 3 at
// both levels listed. The hue group follows the hue level in either case.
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
                // The factor marks the group, and the three records of a group agree, so the
                // temperature cannot change the result. Group 1 gives 11 and group 3 gives 33.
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
        // Group 1 is the same in all records, so only the offsets and the group 0 values can move
        // the result: 500 + 40 - 30 = 510.
        picture.hueValue(1, r, 3, 500);
        picture.hueValue(1, r, 4, 32767);
    }
    picture.hueValue(0, 1, 3, 30);  // h3' and h4' of group 0 record 1
    picture.hueValue(0, 1, 4, -10);
    Derivation d;
    d.state.hueLevel = 1;
    ASSERT_EQ(d.run(picture), RESULT_OK);
    EXPECT_EQ(d.state.hueMix[0], 500 + 40 - 30);
    // The sum 32772 does not fit and becomes -32764; a clamp would give 32767.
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
        // The rows expect step 1 at code 256, step 2 at 288 and step 3 at 320.
        picture.setU16(props::kSensitivityCode, c.sensitivityRaw);
        picture.tuning(6, 150);  // S = 150, V = 100
        for (int g = -2; g <= 3; ++g) {
            for (int s = 0; s < 4; ++s) {
                // Word 0 of this record divides the scaled saturation. Writing the loop's 50 here
                // would double the scaled results.
                if (g == 0 && s == 0) {
                    continue;  // V stays 100
                }
                picture.saturation(g, s, 0, static_cast<int16_t>(50 + g * 10 + s));
                for (int v = 1; v < 7; ++v) {
                    // Thousands give the word, tens the group plus 2 and units the step, so a
                    // wrong pick can be read off: 4052 is word 4 of group 3, step 2.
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
            // Levels start at -2, so level -1 is index 1. Fixed records are expected as stored,
            // without the scaling by 150 / 100.
            std::memcpy(record, kFixedSaturationRecords[c.group + 2], sizeof record);
        } else {
            // Integer division drops the fraction: group 1, step 1 gives 61 * 150 / 100 = 91.
            record[0] = static_cast<int16_t>((50 + c.group * 10 + c.step) * 150 / 100);
            for (int v = 1; v < 7; ++v) {
                record[v] = static_cast<int16_t>(1000 * v + 10 * (c.group + 2) + c.step);
            }
        }
        // State word 1 holds record word 3 and state word 2 holds record word 4; words 0, 5 and 6
        // keep their places.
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
    // Limiting before the wrap would give 255, so -20 fixes the order of the two steps.
    EXPECT_EQ(d.state.colourSystemLevels[0], static_cast<int16_t>(655340));
}

TEST(DeriveDevelopParametersTest, ZeroSaturationReferenceIsRefusedOnlyWhenUsed) {
    Picture picture;
    // This zero is the divisor of the scaling. The default colour settings scale and are refused,
    // while the fixed record needs no division.
    picture.saturation(0, 0, 0, 0);
    Derivation tuned;
    EXPECT_EQ(tuned.run(picture), RESULT_BAD_PARAMETER);
    Derivation fixed;  // colour space 1 with level 1 takes the fixed record
    fixed.state.colourSpaceSelect = 1;
    fixed.state.colourLevel = 1;
    EXPECT_EQ(fixed.run(picture), RESULT_OK);
}

}  // namespace
}  // namespace rawmill
