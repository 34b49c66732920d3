#pragma once

// The colour tuning tables of one development, filled from the picture's 882-byte tuning block.

#include <cstddef>
#include <cstdint>

namespace rawmill {

inline constexpr size_t kColourTuningValues = 441;
inline constexpr int32_t kTuningFormat = 16;
inline constexpr int kTuningGroups = 6;  // groups -2..3, stored at index group + 2

// A colour-matrix record: breakpoint temperature and the twelve matrix coefficients.
struct MatrixRecord {
    int16_t breakpoint;
    int16_t coefficients[12];
};

// A hue record: breakpoint temperature and hue values h1..h4.
struct HueRecord {
    int16_t breakpoint;
    int16_t hue[4];
};

// A luma-weight record: breakpoint temperature and three weights.
struct LumaWeightRecord {
    int16_t breakpoint;
    int16_t weights[3];
};

struct ColourTuning {
    // Value 1 is the format word (16); 2 and 3 the hue offsets A and B; 6 the saturation scale.
    int16_t tuningScalars[9];
    MatrixRecord matrixRecords[kTuningGroups][3];  // ascending breakpoints within a group
    HueRecord hueRecords[kTuningGroups][3];
    int16_t saturationRecords[kTuningGroups][4][7];  // [group + 2][s4][value]
    LumaWeightRecord lumaWeightRecords[3];

    static constexpr int kFormatScalar = 1;
    static constexpr int kHueOffsetA = 2;
    static constexpr int kHueOffsetB = 3;
    static constexpr int kSaturationScale = 6;
};

// Saturation records for colour levels -2..2 (index level + 2), used where the tuning block
// has none.
inline constexpr int16_t kFixedSaturationRecords[5][7] = {
    {130, 115, 112, 6, 6, 190, 3},    {145, 118, 115, 8, 7, 180, 6},
    {160, 120, 115, 9, 8, 170, 10},   {185, 122, 120, 12, 9, 160, 13},
    {205, 127, 125, 15, 10, 150, 13},
};

// Fills `tuning` from the 441 little-endian values of `block`. Returns 1 as soon as the format
// word is not 16 (the tables read before it keep their new values), else 0.
[[nodiscard]] int32_t loadColourTuning(const uint8_t* block, ColourTuning& tuning);

}  // namespace rawmill
