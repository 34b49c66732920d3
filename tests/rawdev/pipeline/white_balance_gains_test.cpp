#include "pipeline/white_balance_gains.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "pipeline/wrapping_arith.h"
#include "rawmill/rawmill.h"

namespace rawmill {
namespace {

TEST(Blend4096Test, InterpolatesWithTruncatingArithmetic) {
    struct Case {
        int32_t a, b, c, d;
        int32_t expected;
    };
    const Case cases[] = {
        {100, 200, 0, 0, 150},                 // no weights: the mean
        {7, 10, 0, 0, 8},                      // (7*2048 + 10*2048) / 4096 = 8.5, truncated
        {100, 200, 1, 3, 175},                 // w = 1024: (100*1024 + 200*3072) / 4096
        {100, 200, 5, 0, 100},                 // all weight on a
        {100, 200, 0, 5, 200},                 // all weight on b
        {-5, 0, 1, 1, -2},                     // -2.5 truncates toward zero, not down
        {-4096, 4096, 1, 2, 1366},             // w = 1365: (-4096*1365 + 4096*2731) / 4096
        {1000, 2000, 1000000, 1000000, 1500},  // large weights are shifted first
        {1000, 2000, 1000000, 0, 1000},
        {1 << 20, 0, 0, 0, 524288},             // large a: (a/4096) * w
        {0, 1 << 20, 0, 0, 524288},             // large b: (b/4096) * (4096 - w)
        {(1 << 20) + 4095, 10, 1, 0, 1 << 20},  // the a-term loses a's low 12 bits
        {INT32_MAX, INT32_MAX, 1, 0, (INT32_MAX / 4096) * 4096},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blend4096(c.a, c.b, c.c, c.d), c.expected)
            << "blend4096(" << c.a << ", " << c.b << ", " << c.c << ", " << c.d << ")";
    }
}

TEST(Blend4096Test, WeightsThatCancelAfterTheShiftWeighEvenly) {
    // c + d = 6, but c >> 2 + d >> 2 = 65536 - 65536 = 0.
    EXPECT_EQ(blend4096(100, 300, 262147, -262141), 200);
}

TEST(Blend4096Test, ExtremeOperandsWrapWithoutFaults) {
    // Runs under the sanitizers: any signed overflow or division fault would stop the test.
    const int32_t values[] = {INT32_MIN, -262145, -1, 0, 1, 262143, 262144, INT32_MAX};
    for (int32_t a : values) {
        for (int32_t b : values) {
            for (int32_t c : values) {
                for (int32_t d : values) {
                    (void)blend4096(a, b, c, d);
                }
            }
        }
    }
    SUCCEED();
}

CalibrationTable descendingTable() {
    CalibrationTable table{};
    for (int i = 0; i < 10; ++i) {
        table.temperature[i] = 9000 - 500 * i;
        table.x[i] = 100 * i;
        table.y[i] = 1000 - 50 * i;
    }
    return table;
}

TEST(ChromaticityAtTest, ClampsAtTheEndsAndInterpolatesBetweenPoints) {
    const CalibrationTable table = descendingTable();
    struct Case {
        int32_t temperature;
        int32_t x, y;
    };
    const Case cases[] = {
        {9000, 0, 1000},   // at T0
        {20000, 0, 1000},  // above T0
        {8500, 100, 950},  // exactly a later point
        {8750, 50, 975},   // halfway between points 0 and 1
        {4500, 900, 550},  // the last point
        {1000, 900, 550},  // below the last point
        {6125, 575, 712},  // 3/4 of the way from 6500 (x 500) to 6000 (x 600)
    };
    for (const Case& c : cases) {
        const Chromaticity xy = chromaticityAt(table, c.temperature);
        EXPECT_EQ(xy.x, c.x) << c.temperature;
        EXPECT_EQ(xy.y, c.y) << c.temperature;
    }
}

TEST(TemperatureAtTest, ClampsAtTheEndsAndInterpolatesBetweenPoints) {
    const CalibrationTable table = descendingTable();
    struct Case {
        int32_t x;
        int32_t temperature;
    };
    const Case cases[] = {
        {-50, 9000}, {0, 9000}, {50, 8750}, {100, 8500}, {425, 6875}, {900, 4500}, {5000, 4500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(temperatureAt(table, c.x), c.temperature) << c.x;
    }
}

TEST(ColourCoordinatesTest, NormalAndLargeDifferences) {
    struct Case {
        int32_t r, g1, g2, b;
        int32_t x, y;
    };
    const Case cases[] = {
        {1000, 1000, 1000, 1000, 0, 0},
        {3000, 1000, 1000, 1000, 682, 682},  // e = 3000, p = q = 2000
        {0, 0, 0, 0, 0, 0},                  // e taken as 1
        {1, 0, 0, 0, 1024, 1024},            // e = 0 -> 1
        {0, 1000, 0, 0, 2048, -2048},        // e = 500, q negative
        // p = 3000000 lies outside the direct range: both are divided first.
        {3500000, 0, 0, 500000, 1024, 2048},
    };
    for (const Case& c : cases) {
        const Chromaticity xy = colourCoordinates(c.r, c.g1, c.g2, c.b);
        EXPECT_EQ(xy.x, c.x) << c.r << "," << c.g1 << "," << c.g2 << "," << c.b;
        EXPECT_EQ(xy.y, c.y) << c.r << "," << c.g1 << "," << c.g2 << "," << c.b;
    }
}

TEST(Ratio1024Test, ScalesLargeNumeratorsAndSurvivesZero) {
    struct Case {
        int32_t a, b, expected;
    };
    const Case cases[] = {
        {512, 1024, 512},         {3, 2, 1536}, {5, 0, 5},
        {4194304, 4096, 1048576},  // both divided by 1024 first
        {3000000, 1000, 2929},     // b becomes 0: a / 1024 is returned
        {2097151, 2097151, 1024},  // just below the scaling threshold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ratio1024(c.a, c.b), c.expected) << c.a << "/" << c.b;
    }
}

TEST(GreyLevelsTest, NeutralPointAndSingularDenominator) {
    GreyLevels neutral = greyLevels(0, 0, 1024, 1024);
    EXPECT_EQ(neutral.r, 1024);
    EXPECT_EQ(neutral.b, 1024);
    // y = 2048 would divide by zero: the denominator becomes 1.
    GreyLevels singular = greyLevels(0, 2048, 1, 1);
    EXPECT_EQ(singular.r, 2048 + 2048);
    EXPECT_EQ(singular.b, 2048 + 2048);
    GreyLevels tilted = greyLevels(100, 48, 1000, 1000);  // d = 2000
    EXPECT_EQ(tilted.r, (1000 * 148 + 1000 * 2148) / 2000);
    EXPECT_EQ(tilted.b, (1000 * -52 + 1948 * 1000) / 2000);
}

CalibrationTable flatTable(int32_t x, int32_t y) {
    CalibrationTable table{};
    for (int i = 0; i < 10; ++i) {
        table.temperature[i] = 10000 - 500 * i;
        table.x[i] = x;
        table.y[i] = y;
    }
    return table;
}

TEST(GainsForTemperatureTest, NeutralCalibrationGivesEqualGains) {
    int32_t gains[4] = {};
    ASSERT_EQ(gainsForTemperature(flatTable(0, 0), {900, 1000, 1000, 900}, 6000, gains), RESULT_OK);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(gains[p], 832) << p;
    }
}

TEST(GainsForTemperatureTest, RedAndBlueGainsAreLimited) {
    int32_t gains[4] = {};
    // A strong first green drives the red level to 1: the red gain hits its limit.
    ASSERT_EQ(gainsForTemperature(flatTable(0, 0), {0, 65535, 3, 0}, 6000, gains), RESULT_OK);
    EXPECT_EQ(gains[0], 2800);
    EXPECT_EQ(gains[1], 832 * 65538 / (2 * 65535));
    EXPECT_EQ(gains[2], static_cast<int16_t>(832 * 65538 / 6));  // wraps to 16 bits
    // The mirror image limits the blue gain.
    ASSERT_EQ(gainsForTemperature(flatTable(0, 0), {0, 3, 65535, 0}, 6000, gains), RESULT_OK);
    EXPECT_EQ(gains[3], 2300);
}

TEST(GainsForTemperatureTest, ZeroGreenLevelIsRefused) {
    const CalibrationLevels zeroGreens[] = {{1, 0, 5, 1}, {1, 5, 0, 1}, {1, 0, 0, 1}};
    for (const CalibrationLevels& q2 : zeroGreens) {
        int32_t gains[4] = {-7, -7, -7, -7};
        EXPECT_EQ(gainsForTemperature(flatTable(0, 0), q2, 6000, gains), RESULT_BAD_PARAMETER);
        EXPECT_EQ(gains[0], -7);
    }
}

TEST(GainCorrectionTest, FollowsTheCalibrationTemperatures) {
    const CalibrationTable table = descendingTable();
    // Red-heavy quadruples sit at larger x, so at lower temperatures: t1 < t2 < t3.
    const CalibrationLevels q1{3000, 1000, 1000, 1000};
    const CalibrationLevels q2{2000, 250, 250, 1000};
    const CalibrationLevels q3{1000, 1000, 1000, 1000};
    const int32_t t1 = temperatureAt(table, colourCoordinates(3000, 1000, 1000, 1000).x);
    const int32_t t2 = temperatureAt(table, colourCoordinates(2000, 250, 250, 1000).x);
    ASSERT_LT(t1, t2);
    const int32_t ratio = 1024 * 500 / 2000;  // Q2 greens over Q1 greens

    struct Case {
        int32_t temperature;
        int32_t factor;
    };
    const Case cases[] = {
        {t1 - 1, ratio},
        {t1, ratio},  // all weight on the ratio
        {t2, 1024},   // all weight on unity
        {t2 + 1, 1024},
        {20000, 1024},
        {t1 + (t2 - t1) / 2, blend4096(1024, ratio, (t2 - t1) / 2, t2 - t1 - (t2 - t1) / 2)},
    };
    for (const Case& c : cases) {
        int32_t factor = -1;
        ASSERT_EQ(gainCorrection(table, q1, q2, q3, c.temperature, factor), RESULT_OK);
        EXPECT_EQ(factor, c.factor) << c.temperature;
    }
    int32_t midway = 0;
    ASSERT_EQ(gainCorrection(table, q1, q2, q3, t1 + (t2 - t1) / 2, midway), RESULT_OK);
    EXPECT_GT(midway, ratio);
    EXPECT_LT(midway, 1024);
}

TEST(GainCorrectionTest, ZeroFirstGreensAreRefused) {
    int32_t factor = 77;
    EXPECT_EQ(
        gainCorrection(descendingTable(), {5, 0, 0, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}, 5000, factor),
        RESULT_BAD_PARAMETER);
    EXPECT_EQ(factor, 77);
}

}  // namespace
}  // namespace rawmill
