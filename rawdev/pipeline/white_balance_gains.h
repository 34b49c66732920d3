#pragma once

// White-balance gains from the camera's calibration data: the gains for a colour temperature
// and the correction of a custom temperature between the calibration points.

#include <cstdint>

namespace rawmill {

struct PictureProperties;

// Ten calibration points, temperatures descending, chromaticity x ascending.
struct CalibrationTable {
    int32_t temperature[10];
    int32_t x[10];
    int32_t y[10];
};

// One calibration quadruple of levels (R, G1, G2, B).
struct CalibrationLevels {
    int32_t r;
    int32_t g1;
    int32_t g2;
    int32_t b;
};

struct Chromaticity {
    int32_t x;
    int32_t y;
};

struct GreyLevels {
    int32_t r;
    int32_t b;
};

CalibrationTable readCalibrationTable(const PictureProperties& properties);
// Quadruple 1, 2 or 3.
CalibrationLevels readCalibrationLevels(const PictureProperties& properties, int quadruple);

// Chromaticity at colour temperature T, interpolated between calibration points.
Chromaticity chromaticityAt(const CalibrationTable& table, int32_t temperature);

// Colour temperature at chromaticity x.
int32_t temperatureAt(const CalibrationTable& table, int32_t x);

Chromaticity colourCoordinates(int32_t r, int32_t g1, int32_t g2, int32_t b);

// a * 1024 / b, scaled down first for large a; a itself when b is 0.
int32_t ratio1024(int32_t a, int32_t b);

GreyLevels greyLevels(int32_t x, int32_t y, int32_t g1, int32_t g2);

// Gains (1024 = unity, white-balance order) for temperature T; 96 when a green level of the
// second calibration quadruple is 0.
[[nodiscard]] int32_t gainsForTemperature(const CalibrationTable& table,
                                          const CalibrationLevels& q2, int32_t temperature,
                                          int32_t gains[4]);

// Correction factor (1024 = none) for a custom temperature T; 96 when the green levels of the
// first quadruple add up to 0.
[[nodiscard]] int32_t gainCorrection(const CalibrationTable& table, const CalibrationLevels& q1,
                                     const CalibrationLevels& q2, const CalibrationLevels& q3,
                                     int32_t temperature, int32_t& factor);

}  // namespace rawmill
