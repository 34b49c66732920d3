// Default property records of the synthetic camera. One readable place for every value a
// development reads from the picture; tests and demos start from here and change what they probe.
#include "rawwriter/default_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rawwriter {

namespace {

using rawmill::PictureProperties;

void put16(uint8_t* base, size_t byteOffset, int16_t value) {
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(base + byteOffset, &v, 2);
}

void put32(uint8_t* base, size_t byteOffset, int32_t value) {
    std::memcpy(base + byteOffset, &value, 4);
}

// --- White balance -------------------------------------------------------------------------

// Colour temperatures of the eight preset slots, kelvin.
constexpr uint16_t kPresetTemperatures[8] = {5200, 5500, 3200, 4000, 6000, 7000, 5000, 4500};
constexpr uint16_t kCustomSettingTemperature = 5200;  // camera setting 9

// A neutral sensor: every preset gives the same gain at all four colour-filter positions (832
// is what the grey point measures on a neutral patch).
constexpr uint16_t kNeutralGain = 832;

// Calibration quadruples Q1..Q3 (R, G1, G2, B) and the calibration table: ten temperatures
// descending, their chromaticity x ascending, and y. The chromaticities are unsigned: (0, 0)
// is neutral, so daylight and above stay neutral and warmer light lowers red and raises blue.
constexpr uint16_t kCalibrationQuadruples[3][4] = {
    {1600, 2048, 2048, 1200}, {2000, 2048, 2048, 1600}, {2400, 2048, 2048, 2000}};
constexpr uint16_t kCalibrationTemperatures[10] = {12000, 10000, 8000, 7000, 6000,
                                                   5000,  4500,  4000, 3200, 2500};
constexpr uint16_t kCalibrationX[10] = {0, 0, 0, 0, 0, 0, 30, 70, 140, 240};
constexpr uint16_t kCalibrationY[10] = {0, 0, 0, 0, 0, 0, 0, 10, 20, 30};

// --- Colour tuning block (441 signed 16-bit values) ----------------------------------------

constexpr int16_t kTuningFormat = 16;
constexpr int16_t kSaturationScale = 160;  // equal to value 0 of group 0 step 0: no change

// Matrix record values a..h: port 1 = R - Y, port 0 = Y, port 2 = B - Y with Y = (8R + 16G +
// 3B) / 27, the luminance that the colour system stage inverts.
constexpr int16_t kMatrixValues[8] = {1441, 227, 607, 607, 227, 607, -607, -1821};
constexpr int16_t kBreakpoints[3] = {3000, 5000, 7000};
constexpr int16_t kSaturationRecord[7] = {160, 120, 115, 9, 8, 170, 10};
constexpr int16_t kLumaWeights[3] = {0, 256, 0};

void fillColourTuning(int16_t* block) {
    int16_t* v = block;
    const int16_t scalars[9] = {0, kTuningFormat, 0, 0, 0, 0, kSaturationScale, 0, 0};
    std::memcpy(v, scalars, sizeof scalars);
    v += 9;
    for (int record = 0; record < 18; ++record) {  // six groups of three matrix records
        *v++ = kBreakpoints[record % 3];
        std::memcpy(v, kMatrixValues, sizeof kMatrixValues);
        v += 8;
    }
    for (int record = 0; record < 18; ++record) {  // hue records: no hue shift
        *v++ = kBreakpoints[record % 3];
        for (int h = 0; h < 4; ++h) {
            *v++ = 0;
        }
    }
    for (int record = 0; record < 24; ++record) {  // saturation records
        std::memcpy(v, kSaturationRecord, sizeof kSaturationRecord);
        v += 7;
    }
    for (int record = 0; record < 3; ++record) {  // luma weight records
        *v++ = kBreakpoints[record];
        std::memcpy(v, kLumaWeights, sizeof kLumaWeights);
        v += 3;
    }
}

// --- Stage parameter block (3714 bytes, little-endian) -------------------------------------

constexpr int32_t kColourSystemSelect = 0;
constexpr int32_t kInterpolationSelect = 0;
// interpolationParams words: 1 swap threshold, 2 gain shift, 3 gain start, 4 damping, 5 weight
// shift, 6 weight start, 7 blend mode.
constexpr int16_t kInterpolationParams[13] = {0, 64, 3, 10, 0, 3, 10, 1, 0, 0, 0, 0, 0};
// filterParams words: 7 and 8 detail gains, 11 horizontal kernel code, 12 and 13 vertical kernel
// codes (all codes from the stages' kernel tables).
constexpr int16_t kDetailGain = 0;
constexpr int16_t kHorizontalKernel = 24;
constexpr int16_t kVerticalKernel = 28;
constexpr int32_t kYMainGainUnity = 1;  // low 16 bits 1: overall gain 256
// apertureParams words 3 and 4: vertical detail form (0 or 5) and smoothing code (only 6);
// words 5..8 (other forms and the mix) stay 0, a valid choice for each.
constexpr int16_t kApertureVerticalForm = 5;
constexpr int16_t kApertureSmoothingCode = 6;
// chromaSuppressParams p0..p3: gains, 128 = 1.
constexpr int16_t kChromaGains[4] = {128, 128, 128, 128};
// chromaSuppressLevels p4..p11: no slope (code 0), knee at 512, flat curve at 127 up to 1023.
constexpr int16_t kChromaLevels[8] = {0, 0, 0, 0, 127, 0, 1023, 0};

// toneCurve (59 words): nine segments that map the colour system's linear level a (0..2047) to
// an 8-bit output level 0..255 along a 1/2.2 gamma, each segment a straight piece
// tone = L + ((a - start) * H / 512). Levels below 0 give 0.
constexpr int16_t kToneEnds[9] = {0, 64, 252, 480, 828, 1200, 1600, 2000, 2048};

double gammaLevel(double a) {
    return 255.0 * std::pow(std::clamp(a, 0.0, 2047.0) / 2047.0, 1 / 2.2);
}

void fillToneCurve(int16_t* t) {
    // Segment 1 (negative levels): start 0, all parameters 0, so the level is 0.
    t[7] = kToneEnds[1];
    t[38] = kToneEnds[5];
    t[45] = kToneEnds[6];
    t[52] = kToneEnds[7];
    // Segments 2..9: parameters L, H, M, E, D, C at words 8, 14, 20, 26, 32, 39, 46, 53.
    const int parameterWord[8] = {8, 14, 20, 26, 32, 39, 46, 53};
    for (int segment = 0; segment < 8; ++segment) {
        const double start = kToneEnds[segment];
        const double end = kToneEnds[segment + 1];
        const double low = gammaLevel(start);
        int16_t* q = t + parameterWord[segment];
        q[0] = static_cast<int16_t>(std::lround(low));  // L
        q[1] =
            static_cast<int16_t>(std::lround((gammaLevel(end) - low) / (end - start) * 512));  // H
    }
}

// lumaMixTable (40 words, 25 sets): seven straight segments of lumaCurve,
// entry = 32 * D + x * P / 64 over x = i - 4 * start, along the same 1/2.2 gamma from the
// luminance level 0..4095 to the 13-bit output scale 0..8191.
constexpr int16_t kLumaStarts[7] = {0, 128, 252, 480, 828, 1024, 1600};

double lumaGamma(double i) {
    return 8191.0 * std::pow(std::clamp(i, 0.0, 4095.0) / 4095.0, 1 / 2.2);
}

void fillLumaMix(int16_t* l) {
    l[0] = kLumaStarts[1];
    l[26] = kLumaStarts[5];
    l[32] = kLumaStarts[6];
    // Parameters D, P, Q, G, E of segments 1..7 at words 1, 6, 11, 16, 21, 27, 33.
    const int parameterWord[7] = {1, 6, 11, 16, 21, 27, 33};
    for (int segment = 0; segment < 7; ++segment) {
        const double begin = 4 * kLumaStarts[segment];
        const double end = segment + 1 < 7 ? 4 * kLumaStarts[segment + 1] : 8192;
        const int base = static_cast<int>(lumaGamma(begin) / 32);
        int16_t* q = l + parameterWord[segment];
        q[0] = static_cast<int16_t>(base);  // D
        q[1] = static_cast<int16_t>(
            std::lround(64.0 * (lumaGamma(end) - 32.0 * base) / (end - begin)));  // P
    }
}

// Offsets that take the white-balance pedestal (128) out of the colour system's red, green and
// blue, and out of the luminance mix (on its scale, 512).
constexpr int16_t kColourPedestal = 128;
constexpr int16_t kLumaPedestal = 512;

void fillStageParameters(uint8_t* spb) {
    put32(spb, 8, kColourSystemSelect);
    put32(spb, 16, kInterpolationSelect);
    for (int w = 0; w < 13; ++w) {
        put16(spb, 30 + 2 * w, kInterpolationParams[w]);
    }
    for (int k = 0; k < 5; ++k) {
        const size_t set = 56 + 28 * k;
        put16(spb, set + 2 * 7, kDetailGain);
        put16(spb, set + 2 * 8, kDetailGain);
        put16(spb, set + 2 * 11, kHorizontalKernel);
        put16(spb, set + 2 * 12, kVerticalKernel);
        put16(spb, set + 2 * 13, kVerticalKernel);
        put32(spb, 1076 + 4 * k, kYMainGainUnity);
    }
    // Aperture sets (176 bytes by sensitivity step): valid forms, zero coring and gains, so the
    // aperture stages run and add no detail.
    for (int s5 = 0; s5 < 5; ++s5) {
        const size_t set = 196 + 176 * size_t(s5);
        put16(spb, set + 2 * 3, kApertureVerticalForm);
        put16(spb, set + 2 * 4, kApertureSmoothingCode);
    }
    int16_t luma[40] = {};
    fillLumaMix(luma);
    for (int set = 0; set < 25; ++set) {
        std::memcpy(spb + 1096 + 80 * set, luma, sizeof luma);
    }
    int16_t tone[59] = {};
    fillToneCurve(tone);
    std::memcpy(spb + 3096, tone, sizeof tone);
    for (int s5 = 0; s5 < 5; ++s5) {
        for (int c = 0; c < 3; ++c) {
            put16(spb, 3398 + 6 * s5 + 2 * c, kColourPedestal);
        }
    }
    put16(spb, 3432, kLumaPedestal);  // lumaMixB, low half: the luminance offset
    for (int j = 0; j < 10; ++j) {
        for (int w = 0; w < 4; ++w) {
            put16(spb, 3214 + 8 * j + 2 * w, kChromaGains[w]);
        }
    }
    for (int s = 0; s < 5; ++s) {
        for (int w = 0; w < 8; ++w) {
            put16(spb, 3294 + 16 * s + 2 * w, kChromaLevels[w]);
        }
    }
}

}  // namespace

void setOutputWindow(PictureProperties& properties, uint16_t left, uint16_t top, uint16_t width,
                     uint16_t height) {
    uint16_t* g = properties.geometry.word;
    g[rawmill::PictureGeometry::kFirstColumn] = left;
    g[rawmill::PictureGeometry::kFirstRow] = top;
    g[rawmill::PictureGeometry::kLastColumn] = static_cast<uint16_t>(left + width - 1);
    g[rawmill::PictureGeometry::kLastRow] = static_cast<uint16_t>(top + height - 1);
    // Words 9..12 repeat the window (first column and line, last column and line).
    g[9] = left;
    g[10] = top;
    g[11] = static_cast<uint16_t>(left + width - 1);
    g[12] = static_cast<uint16_t>(top + height - 1);
}

PictureProperties defaultProperties(uint16_t width, uint16_t height) {
    PictureProperties p{};
    std::strncpy(p.text080B, "rawwriter synthetic sensor", sizeof p.text080B - 1);

    p.shotInfo[PictureProperties::kSensitivityCodeWord] = kDefaultSensitivityCode;
    p.shotInfo[PictureProperties::kWhiteBalanceSettingWord] = 0;
    p.cameraSettings[PictureProperties::kToneLevelWord] = 0;
    p.cameraSettings[PictureProperties::kColourLevelWord] = 0;
    p.cameraSettings[PictureProperties::kSharpnessLevelWord] = 0;
    p.cameraSettings[PictureProperties::kHueLevelWord] = 0;

    p.geometry.word[rawmill::PictureGeometry::kSensorWidth] = width;
    p.geometry.word[rawmill::PictureGeometry::kSensorHeight] = height;
    setOutputWindow(p, 0, 0, width, height);

    for (int q = 0; q < 3; ++q) {
        for (int c = 0; c < 4; ++c) {
            p.calibrationLevels[1 + 4 * q + c] = kCalibrationQuadruples[q][c];
        }
    }

    int16_t tuning[441];
    fillColourTuning(tuning);
    std::memcpy(p.bytes() + rawmill::props::kColourTuningBlock, tuning, sizeof tuning);

    for (int slot = 0; slot < 8; ++slot) {
        p.colourTemperatures[1 + slot] = kPresetTemperatures[slot];
        for (int pos = 0; pos < 4; ++pos) {
            p.whiteBalance[1 + 4 * slot + pos] = kNeutralGain;
        }
    }
    p.colourTemperatures[PictureProperties::kTemperatureSetting9Word] = kCustomSettingTemperature;
    for (int pos = 0; pos < 4; ++pos) {
        p.whiteBalance[PictureProperties::kBlackLevelWord + pos] = kDefaultBlackLevel;
    }

    fillStageParameters(p.stageParameters);

    for (int i = 0; i < 10; ++i) {
        p.calibrationTable[1 + i] = kCalibrationTemperatures[i];
        p.calibrationTable[11 + i] = kCalibrationX[i];
        p.calibrationTable[21 + i] = kCalibrationY[i];
    }

    p.colourSpace = 1;
    p.gainScale = 1024;
    return p;
}

}  // namespace rawwriter
