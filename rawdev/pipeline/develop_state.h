#pragma once

// The record of one development's parameters. Bytes 0..283 are the caller's options
// (DevelopParams bytes 6..289, as adjusted by the entry point); from byte 296 on the parameter
// derivation writes everything the stages read. Packed, little-endian; each development has its
// own, in its DevelopContext.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace rawmill {

struct PictureProperties;

// 2-byte packing keeps every 16-bit table naturally aligned, so stages may take
// `const int16_t*` to them. The record itself is 8-byte aligned, so the 32-bit fields at
// multiples of 4 are aligned too; `whiteBalanceGains` (byte 58) and `properties` (byte 892) are
// not: read them by value, never through a reference or pointer (EXPECT_EQ, std::min bind one).
#pragma pack(push, 2)
struct alignas(8) DevelopState {
    // ---- option block: byte k is DevelopParams byte 6 + k ----
    int16_t processingMode;     // 1: standard colour processing in several stages; 0: full
    int16_t toneLevel;          // -2..2: luminance-mix table set
    int16_t colourLevel;        // -2..2: matrix group, saturation record, chroma/main-luma sets
    int16_t sharpnessLevel;     // -2..2: filter and aperture sets; 3: aperture stages off
    int16_t hueLevel;           // -2..2: hue group
    int16_t colourSpaceSelect;  // 0 or 1; 1 selects matrix group 3
    int16_t medianSelect;       // -1 switches the median stage off
    int16_t exposureShift;      // -20..20 tenths of a stop
    uint8_t reserved16[24];
    int16_t whiteBalanceMode;  // 0..8 preset, 9 custom temperature, -1 grey-point gains
    uint8_t reserved42[2];
    int32_t greyPointX;
    int32_t greyPointY;
    int16_t gainsValid;  // 1 when whiteBalanceGains hold gains
    uint8_t reserved54[4];
    // Per colour-filter position p = 2 * line parity + column parity, 1024 = unity.
    int32_t whiteBalanceGains[4];
    uint8_t reserved74[18];
    int32_t customTemperature;  // kelvin, for mode 9
    uint8_t reserved96[188];
    uint8_t reserved284[12];

    // ---- derived block ----
    int32_t colourSystemSelect;  // ColorSystemStage (low 16 bits)
    uint8_t reserved300[4];
    int32_t interpolationSelect;  // InterpolationStage (low 16 bits)
    uint8_t reserved308[2];
    // Word 1: HokanVHProc and Interpolation; 2..4: AFilter; 5..7: Interpolation.
    int16_t interpolationParams[13];
    // Set k. Words 7, 8: YMix; 11: AFilterHokanLpf; 12: VerLpf; 13: VerLpf2.
    int16_t filterParams[14];
    int16_t apertureParams[88];  // set s5, aperture-correction stages
    int32_t yMainGain;           // set k, YMainStage
    int16_t lumaMixTable[40];    // set 5 * (toneLevel + 2) + s5, YMixStage
    int16_t toneCurve[59];       // ColorSystemStage
    // The next three are read by ChromaSuppressStage as 24 consecutive words.
    int16_t chromaSuppressParams[4];  // set j
    int16_t chromaSuppressLevels[8];  // set s5
    int16_t chromaSuppressCurve[12];
    // Saturation record values 0, 3, 4, 2, 1, 5, 6, in that order: ColorSystemStage.
    int16_t colourSystemLevels[7];
    uint8_t reserved804[2];
    int16_t colourSystemNoise[3];  // set s5: offsets for red, green, blue
    int16_t hueMix[4];             // h3, h4, h1, h2 at the colour temperature
    int32_t lumaMixA;              // YMixStage
    int32_t lumaMixB;              // YMixStage
    uint8_t reserved828[6];
    int16_t yMainParams[12];  // set j, YMainStage
    uint8_t reserved858[2];
    int16_t colourMatrix[12];  // Matrix4x3Stage, at the colour temperature
    int16_t lumaWeights[3];    // YMixStage, at the colour temperature
    uint8_t reserved890[2];
    const PictureProperties* properties;  // the picture of this development

    // ---- derivation results kept for the assembly and diagnostics ----
    int32_t colourTemperature;  // T in kelvin
    int16_t sensitivityStep5;   // s5, 0..4
    int16_t sensitivityStep4;   // s4, 0..3
    int16_t sharpnessSet;       // k, 0..4
    int16_t chromaSet;          // j, 0..9
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "DevelopState is little-endian");
static_assert(alignof(DevelopState) == 8);

inline constexpr size_t kOptionBlockSize = 284;  // DevelopParams bytes 6..289
inline constexpr size_t kOptionBlockSource = 6;  // first DevelopParams byte copied
inline constexpr size_t kDerivedBlockStart = 296;
inline constexpr size_t kGainsBlockStart = 52;  // written back to the caller: 52..95
inline constexpr size_t kGainsBlockEnd = 96;

static_assert(offsetof(DevelopState, processingMode) == 0);
static_assert(offsetof(DevelopState, toneLevel) == 2);
static_assert(offsetof(DevelopState, colourLevel) == 4);
static_assert(offsetof(DevelopState, sharpnessLevel) == 6);
static_assert(offsetof(DevelopState, hueLevel) == 8);
static_assert(offsetof(DevelopState, colourSpaceSelect) == 10);
static_assert(offsetof(DevelopState, medianSelect) == 12);
static_assert(offsetof(DevelopState, exposureShift) == 14);
static_assert(offsetof(DevelopState, whiteBalanceMode) == 40);
static_assert(offsetof(DevelopState, greyPointX) == 44);
static_assert(offsetof(DevelopState, greyPointY) == 48);
static_assert(offsetof(DevelopState, gainsValid) == kGainsBlockStart);
static_assert(offsetof(DevelopState, whiteBalanceGains) == 58);
static_assert(offsetof(DevelopState, customTemperature) == 92);
static_assert(offsetof(DevelopState, reserved284) == kOptionBlockSize);
static_assert(offsetof(DevelopState, colourSystemSelect) == kDerivedBlockStart);
static_assert(offsetof(DevelopState, interpolationSelect) == 304);
static_assert(offsetof(DevelopState, interpolationParams) == 310);
static_assert(offsetof(DevelopState, filterParams) == 336);
static_assert(offsetof(DevelopState, apertureParams) == 364);
static_assert(offsetof(DevelopState, yMainGain) == 540);
static_assert(offsetof(DevelopState, lumaMixTable) == 544);
static_assert(offsetof(DevelopState, toneCurve) == 624);
static_assert(offsetof(DevelopState, chromaSuppressParams) == 742);
static_assert(offsetof(DevelopState, chromaSuppressLevels) == 750);
static_assert(offsetof(DevelopState, chromaSuppressCurve) == 766);
static_assert(offsetof(DevelopState, colourSystemLevels) == 790);
static_assert(offsetof(DevelopState, colourSystemNoise) == 806);
static_assert(offsetof(DevelopState, hueMix) == 812);
static_assert(offsetof(DevelopState, lumaMixA) == 820);
static_assert(offsetof(DevelopState, lumaMixB) == 824);
static_assert(offsetof(DevelopState, yMainParams) == 834);
static_assert(offsetof(DevelopState, colourMatrix) == 860);
static_assert(offsetof(DevelopState, lumaWeights) == 884);
static_assert(offsetof(DevelopState, properties) == 892);
static_assert(offsetof(DevelopState, colourTemperature) == 892 + sizeof(void*));

// Raw bytes of a state, for the option-block copies.
inline uint8_t* stateBytes(DevelopState& state) {
    return reinterpret_cast<uint8_t*>(&state);
}
inline const uint8_t* stateBytes(const DevelopState& state) {
    return reinterpret_cast<const uint8_t*>(&state);
}

// Copies the caller's option bytes (DevelopParams bytes 6..289) into the option block.
void loadOptionBlock(DevelopState& state, const uint8_t* developParams);

// By-value readers of the two fields that sit off their natural alignment.
inline int32_t whiteBalanceGain(const DevelopState& state, int p) {
    return state.whiteBalanceGains[p];
}
inline const PictureProperties* propertiesOf(const DevelopState& state) {
    return state.properties;
}

// The 24 words ChromaSuppressStage reads, starting at chromaSuppressParams.
inline const int16_t* chromaSuppressWords(const DevelopState& state) {
    return state.chromaSuppressParams;
}

}  // namespace rawmill
