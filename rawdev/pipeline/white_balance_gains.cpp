/*
 * Derives white-balance gains for a colour temperature from calibration words in the picture
 * properties. gainsForTemperature() looks up the chromaticity of the temperature, solves for the
 * red and blue a grey would have there and inverts them into gains. gainCorrection() goes the
 * other way, from measured levels to temperatures, to find a correction factor. Both leave their
 * outputs untouched when they return RESULT_BAD_PARAMETER.
 */
#include "pipeline/white_balance_gains.h"

#include <algorithm>

#include "input/picture_properties.h"
#include "pipeline/wrapping_arith.h"
#include "rawmill/rawmill.h"

namespace rawmill {

namespace {

// Little-endian: bytes 0x34, 0x12 give 0x1234.
int32_t readU16(const PictureProperties& properties, size_t offset) {
    const uint8_t* bytes = properties.bytes() + offset;
    return bytes[0] | bytes[1] << 8;
}

}  // namespace

CalibrationTable readCalibrationTable(const PictureProperties& properties) {
    CalibrationTable table{};
    for (int i = 0; i < 10; ++i) {
        table.temperature[i] = readU16(properties, props::kCalibrationTable + 2 * i);
        table.x[i] = readU16(properties, props::kCalibrationTable + 20 + 2 * i);
        table.y[i] = readU16(properties, props::kCalibrationTable + 40 + 2 * i);
    }
    return table;
}

// Quadruples count from 1 and take 8 bytes each, so number 3 starts 16 bytes in.
CalibrationLevels readCalibrationLevels(const PictureProperties& properties, int quadruple) {
    const size_t base = props::kCalibrationQuadruples + 8 * static_cast<size_t>(quadruple - 1);
    return {readU16(properties, base), readU16(properties, base + 2), readU16(properties, base + 4),
            readU16(properties, base + 6)};
}

// Expects falling temperatures and holds the end points outside the table. The half-open test
// skips equal neighbours, so c + d is never 0; between 6000 and 5000, a temperature of 5750 gives
// c = 750 and d = 250.
Chromaticity chromaticityAt(const CalibrationTable& table, int32_t temperature) {
    const int32_t* t = table.temperature;
    if (temperature >= t[0]) {
        return {table.x[0], table.y[0]};
    }
    for (int i = 0; i < 9; ++i) {
        if (t[i + 1] < temperature && temperature <= t[i]) {
            const int32_t c = wrapSub(temperature, t[i + 1]);
            const int32_t d = wrapSub(t[i], temperature);
            return {blend4096(table.x[i], table.x[i + 1], c, d),
                    blend4096(table.y[i], table.y[i + 1], c, d)};
        }
    }
    return {table.x[9], table.y[9]};
}

// Reverse lookup; x has to rise through the table for the intervals to match.
int32_t temperatureAt(const CalibrationTable& table, int32_t x) {
    const int32_t* xs = table.x;
    if (x <= xs[0]) {
        return table.temperature[0];
    }
    for (int i = 0; i < 9; ++i) {
        if (xs[i] <= x && x < xs[i + 1]) {
            return blend4096(table.temperature[i], table.temperature[i + 1], wrapSub(xs[i + 1], x),
                             wrapSub(x, xs[i]));
        }
    }
    return table.temperature[9];
}

// Red 300, greens 400 and blue 200 give e = 650, p = 100 and q = -300, hence x = 157 and y = -472.
Chromaticity colourCoordinates(int32_t r, int32_t g1, int32_t g2, int32_t b) {
    const int32_t sum = wrapAdd(wrapAdd(r, g1), wrapAdd(g2, b));
    const int32_t e = std::max(sum / 2, 1);
    const int32_t p = wrapSub(wrapAdd(r, g1), wrapAdd(g2, b));
    const int32_t q = wrapSub(wrapAdd(r, b), wrapAdd(g1, g2));
    constexpr int32_t kLow = -2097152;
    constexpr int32_t kHigh = 2097151;
    // Within these bounds p * 1024 and q * 1024 fit int32; beyond them the division goes first and
    // drops the fraction.
    if (p < kLow || p > kHigh || q < kLow || q > kHigh) {
        return {wrapMul(p / e, 1024), wrapMul(q / e, 1024)};
    }
    return {p * 1024 / e, q * 1024 / e};
}

// Scaling both down for a large a can turn a small b into 0, so the zero test has to follow it.
int32_t ratio1024(int32_t a, int32_t b) {
    if (a > 2097151) {
        a /= 1024;
        b /= 1024;
    }
    if (b == 0) {
        return a;
    }
    return wrapDiv(wrapMul(a, 1024), b);
}

// Inverse of colourCoordinates, solving its two equations for red and blue. With x = 157, y = -472
// and greens of 400, d is 2520, r is 756000 / 2520 = 300 and b is 504800 / 2520 = 200.
GreyLevels greyLevels(int32_t x, int32_t y, int32_t g1, int32_t g2) {
    int32_t d = wrapSub(2048, y);
    if (d == 0) {
        d = 1;
    }
    const int32_t r = wrapAdd(wrapMul(g1, wrapAdd(y, x)), wrapMul(g2, wrapAdd(x, 2048)));
    const int32_t b = wrapAdd(wrapMul(g2, wrapSub(y, x)), wrapMul(wrapSub(2048, x), g1));
    return {wrapDiv(r, d), wrapDiv(b, d)};
}

int32_t gainsForTemperature(const CalibrationTable& table, const CalibrationLevels& q2,
                            int32_t temperature, int32_t gains[4]) {
    const int32_t greenSum = wrapAdd(q2.g1, q2.g2);
    if (q2.g1 == 0 || q2.g2 == 0 || greenSum == 0) {
        return RESULT_BAD_PARAMETER;
    }
    const Chromaticity xy = chromaticityAt(table, temperature);
    const int32_t m = greenSum / 2;
    int32_t g1 = ratio1024(q2.g1, m);
    int32_t g2 = ratio1024(q2.g2, m);
    GreyLevels grey = greyLevels(xy.x, xy.y, g1, g2);
    const int32_t r = std::max(grey.r, 1);
    const int32_t b = std::max(grey.b, 1);
    g1 = std::max(g1, 1);
    g2 = std::max(g2, 1);
    const int32_t scaledGreens = wrapMul(832, wrapAdd(g1, g2));
    gains[0] = std::min(wrapDiv(scaledGreens, wrapMul(2, r)), 2800);
    gains[3] = std::min(wrapDiv(scaledGreens, wrapMul(2, b)), 2300);
    const int32_t scaledLevels = wrapMul(832, greenSum);
    // Evens out the two greens: levels 900 and 1100 get 832 * 2000 / 1800 = 924 and 756. Unlike
    // red and blue these have no cap, only the narrowing to 16 bits.
    gains[1] = static_cast<int16_t>(wrapDiv(scaledLevels, wrapMul(2, q2.g1)));
    gains[2] = static_cast<int16_t>(wrapDiv(scaledLevels, wrapMul(2, q2.g2)));
    return RESULT_OK;
}

int32_t gainCorrection(const CalibrationTable& table, const CalibrationLevels& q1,
                       const CalibrationLevels& q2, const CalibrationLevels& q3,
                       int32_t temperature, int32_t& factor) {
    const int32_t q1Greens = wrapAdd(q1.g1, q1.g2);
    if (q1Greens == 0) {
        return RESULT_BAD_PARAMETER;
    }
    const int32_t t1 = temperatureAt(table, colourCoordinates(q1.r, q1.g1, q1.g2, q1.b).x);
    const int32_t t2 = temperatureAt(table, colourCoordinates(q2.r, q2.g1, q2.g2, q2.b).x);
    const int32_t t3 = temperatureAt(table, colourCoordinates(q3.r, q3.g1, q3.g2, q3.b).x);
    const int32_t ratio = wrapDiv(wrapMul(1024, wrapAdd(q2.g1, q2.g2)), q1Greens);
    // The last branch is reached only with t1 <= temperature <= t2, so neither distance is
    // negative: t1 = 3000, t2 = 5000 and temperature 3500 give 500 and 1500.
    if (temperature < t1) {
        factor = ratio;
    } else if (temperature > t3 || temperature > t2) {
        factor = 1024;
    } else {
        factor = blend4096(1024, ratio, wrapSub(temperature, t1), wrapSub(t2, temperature));
    }
    return RESULT_OK;
}

}  // namespace rawmill
