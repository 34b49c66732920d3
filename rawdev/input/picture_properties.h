#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace rawmill {

// Everything the library keeps in memory is little-endian; the packed records below rely on it.
static_assert(std::endian::native == std::endian::little, "Rawmill needs a little-endian host");

// Record tags of the image-properties heap.
inline constexpr uint16_t kTagImageProperties = 0x300A;
inline constexpr uint16_t kTagRecord5803 = 0x5803;
inline constexpr uint16_t kTagRecord1810 = 0x1810;
inline constexpr uint16_t kTagText080B = 0x080B;
inline constexpr uint16_t kTagShotInfo = 0x102A;
inline constexpr uint16_t kTagCameraSettings = 0x102D;
inline constexpr uint16_t kTagRecord10AA = 0x10AA;
inline constexpr uint16_t kTagGeometry = 0x1031;
inline constexpr uint16_t kTagDecoderTable = 0x1835;
inline constexpr uint16_t kTagCalibrationLevels = 0x10C0;
inline constexpr uint16_t kTagRecord10C1 = 0x10C1;
inline constexpr uint16_t kTagColourTuning = 0x10C2;
inline constexpr uint16_t kTagColourTemperatures = 0x10A8;
inline constexpr uint16_t kTagWhiteBalance = 0x10A9;
inline constexpr uint16_t kTagStageParameters = 0x0036;
inline constexpr uint16_t kTagCalibrationTable = 0x10AD;
inline constexpr uint16_t kTagColourSpace = 0x10B4;
inline constexpr uint16_t kTagGainScale = 0x10AF;

#pragma pack(push, 1)

// The 17-word sensor geometry (G0..G16); only the named words are used by the development.
struct PictureGeometry {
    static constexpr int kWordCount = 17;
    static constexpr int kSensorWidth = 1;
    static constexpr int kSensorHeight = 2;
    static constexpr int kFirstColumn = 5;  // output window, inclusive, 0-based
    static constexpr int kFirstRow = 6;
    static constexpr int kLastColumn = 7;
    static constexpr int kLastRow = 8;
    static constexpr int kSecondAreaFirstColumn = 9;  // a second area, carried along unused
    static constexpr int kSecondAreaFirstRow = 10;
    static constexpr int kSecondAreaLastColumn = 11;
    static constexpr int kSecondAreaLastRow = 12;

    uint16_t word[kWordCount];

    // The second area's rows start and end on an even row, as the plane geometry expects; done
    // once to the properties before any plane geometry is built from them.
    void evenSecondAreaRows() {
        word[kSecondAreaFirstRow] &= 0xFFFE;
        word[kSecondAreaLastRow] &= 0xFFFE;
    }

    uint16_t sensorWidth() const { return word[kSensorWidth]; }
    uint16_t sensorHeight() const { return word[kSensorHeight]; }
    uint16_t firstColumn() const { return word[kFirstColumn]; }
    uint16_t firstRow() const { return word[kFirstRow]; }
    uint16_t lastColumn() const { return word[kLastColumn]; }
    uint16_t lastRow() const { return word[kLastRow]; }
};

// The property record of one RAW picture: 5104 bytes, packed, numeric records little-endian
// whatever the file's byte order. Fields are named after what the development reads from them;
// records it only carries along are named after their tag.
struct PictureProperties {
    uint32_t record5803[2];           // 0x5803, stored in the directory entry itself
    uint32_t record1810[7];           // 0x1810
    char text080B[32];                // 0x080B
    uint16_t shotInfo[33];            // 0x102A
    uint16_t cameraSettings[46];      // 0x102D
    uint16_t record10AA[5];           // 0x10AA
    PictureGeometry geometry;         // 0x1031
    uint32_t decoderTable[4];         // 0x1835: table set, then two words whose sum starts the data
    uint16_t calibrationLevels[13];   // 0x10C0: words 1..12 are three (R, G1, G2, B) quadruples
    uint16_t record10C1[13];          // 0x10C1
    uint16_t colourTuning[442];       // 0x10C2: words 1..441 are the colour tuning block
    uint16_t colourTemperatures[10];  // 0x10A8: words 1..8 presets, word 9 camera setting 9
    uint16_t whiteBalance[41];        // 0x10A9: words 1..32 preset gains, 37..40 black levels
    uint8_t stageParameters[3714];    // 0x0036: copied byte for byte, read as little-endian
    uint16_t calibrationTable[31];    // 0x10AD: words 1..30
    uint16_t colourSpace;             // 0x10B4, optional; 0 counts as 1
    uint16_t gainScale;               // 0x10AF, optional; 1024 = unity

    // Word indices of the values the development reads.
    static constexpr int kSensitivityCodeWord = 2;      // in shotInfo
    static constexpr int kWhiteBalanceSettingWord = 7;  // in shotInfo
    static constexpr int kToneLevelWord = 13;           // in cameraSettings
    static constexpr int kColourLevelWord = 14;
    static constexpr int kSharpnessLevelWord = 15;
    static constexpr int kHueLevelWord = 42;
    static constexpr int kTableSetValue = 0;  // in decoderTable
    static constexpr int kStartValue1 = 1;
    static constexpr int kStartValue2 = 2;
    static constexpr int kTemperatureSetting9Word = 9;  // in colourTemperatures
    static constexpr int kBlackLevelWord = 37;          // in whiteBalance, four words by position p

    uint16_t sensitivityCode() const { return shotInfo[kSensitivityCodeWord]; }
    uint16_t whiteBalanceSetting() const { return shotInfo[kWhiteBalanceSettingWord]; }
    uint16_t toneLevel() const { return cameraSettings[kToneLevelWord]; }
    uint16_t colourLevel() const { return cameraSettings[kColourLevelWord]; }
    uint16_t sharpnessLevel() const { return cameraSettings[kSharpnessLevelWord]; }
    uint16_t hueLevel() const { return cameraSettings[kHueLevelWord]; }
    uint32_t tableSet() const { return decoderTable[kTableSetValue]; }
    // Exact sum, without 32-bit wrap.
    uint64_t codedDataStart() const {
        return uint64_t{decoderTable[kStartValue1]} + decoderTable[kStartValue2];
    }
    uint16_t presetTemperature(int slot) const { return colourTemperatures[1 + slot]; }
    uint16_t temperatureSetting9() const { return colourTemperatures[kTemperatureSetting9Word]; }
    uint16_t blackLevel(int p) const { return whiteBalance[kBlackLevelWord + p]; }

    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this); }
};

#pragma pack(pop)

// Byte offsets inside PictureProperties.
namespace props {
inline constexpr size_t kRecord5803 = 0;
inline constexpr size_t kRecord1810 = 8;
inline constexpr size_t kText080B = 36;
inline constexpr size_t kShotInfo = 68;
inline constexpr size_t kSensitivityCode = 72;
inline constexpr size_t kWhiteBalanceSetting = 82;
inline constexpr size_t kCameraSettings = 134;
inline constexpr size_t kToneLevel = 160;
inline constexpr size_t kColourLevel = 162;
inline constexpr size_t kSharpnessLevel = 164;
inline constexpr size_t kHueLevel = 218;
inline constexpr size_t kRecord10AA = 226;
inline constexpr size_t kGeometry = 236;
inline constexpr size_t kDecoderTable = 270;
inline constexpr size_t kCalibrationLevels = 286;
inline constexpr size_t kCalibrationQuadruples = 288;  // Q1, Q2, Q3 at 288, 296, 304
inline constexpr size_t kRecord10C1 = 312;
inline constexpr size_t kColourTuning = 338;
inline constexpr size_t kColourTuningBlock = 340;  // 441 signed 16-bit values
inline constexpr size_t kColourTuningBlockSize = 882;
inline constexpr size_t kColourTemperatures = 1222;
inline constexpr size_t kPresetTemperatures = 1224;  // + 2 * slot
inline constexpr size_t kTemperatureSetting9 = 1240;
inline constexpr size_t kWhiteBalance = 1242;
inline constexpr size_t kPresetGains = 1244;  // + 8 * slot
inline constexpr size_t kBlackLevels = 1316;  // + 2 * p
inline constexpr size_t kStageParameters = 1324;
inline constexpr size_t kStageParametersSize = 3714;
inline constexpr size_t kCalibrationTableRecord = 5038;
inline constexpr size_t kCalibrationTable = 5040;  // temperatures, then x at 5060, y at 5080
inline constexpr size_t kColourSpace = 5100;
inline constexpr size_t kGainScale = 5102;
inline constexpr size_t kSize = 5104;
}  // namespace props

static_assert(sizeof(PictureGeometry) == 34);
static_assert(sizeof(PictureProperties) == props::kSize);
static_assert(offsetof(PictureProperties, record5803) == props::kRecord5803);
static_assert(offsetof(PictureProperties, record1810) == props::kRecord1810);
static_assert(offsetof(PictureProperties, text080B) == props::kText080B);
static_assert(offsetof(PictureProperties, shotInfo) == props::kShotInfo);
static_assert(offsetof(PictureProperties, shotInfo) + 2 * PictureProperties::kSensitivityCodeWord ==
              props::kSensitivityCode);
static_assert(offsetof(PictureProperties, shotInfo) +
                  2 * PictureProperties::kWhiteBalanceSettingWord ==
              props::kWhiteBalanceSetting);
static_assert(offsetof(PictureProperties, cameraSettings) == props::kCameraSettings);
static_assert(offsetof(PictureProperties, cameraSettings) + 2 * PictureProperties::kToneLevelWord ==
              props::kToneLevel);
static_assert(offsetof(PictureProperties, cameraSettings) +
                  2 * PictureProperties::kColourLevelWord ==
              props::kColourLevel);
static_assert(offsetof(PictureProperties, cameraSettings) +
                  2 * PictureProperties::kSharpnessLevelWord ==
              props::kSharpnessLevel);
static_assert(offsetof(PictureProperties, cameraSettings) + 2 * PictureProperties::kHueLevelWord ==
              props::kHueLevel);
static_assert(offsetof(PictureProperties, record10AA) == props::kRecord10AA);
static_assert(offsetof(PictureProperties, geometry) == props::kGeometry);
static_assert(offsetof(PictureProperties, decoderTable) == props::kDecoderTable);
static_assert(offsetof(PictureProperties, calibrationLevels) == props::kCalibrationLevels);
static_assert(offsetof(PictureProperties, record10C1) == props::kRecord10C1);
static_assert(offsetof(PictureProperties, colourTuning) == props::kColourTuning);
static_assert(offsetof(PictureProperties, colourTemperatures) == props::kColourTemperatures);
static_assert(offsetof(PictureProperties, colourTemperatures) +
                  2 * PictureProperties::kTemperatureSetting9Word ==
              props::kTemperatureSetting9);
static_assert(offsetof(PictureProperties, whiteBalance) == props::kWhiteBalance);
static_assert(offsetof(PictureProperties, whiteBalance) + 2 * PictureProperties::kBlackLevelWord ==
              props::kBlackLevels);
static_assert(offsetof(PictureProperties, stageParameters) == props::kStageParameters);
static_assert(sizeof(PictureProperties::stageParameters) == props::kStageParametersSize);
static_assert(offsetof(PictureProperties, calibrationTable) == props::kCalibrationTableRecord);
static_assert(offsetof(PictureProperties, colourSpace) == props::kColourSpace);
static_assert(offsetof(PictureProperties, gainScale) == props::kGainScale);

// Where each record of the image-properties heap lands, in the order the reader looks for them.
struct PropertyField {
    uint16_t tag;
    uint16_t offset;
    uint16_t size;
    bool required;
};

inline constexpr PropertyField kPropertyFields[] = {
    {kTagRecord5803, props::kRecord5803, 8, true},
    {kTagRecord1810, props::kRecord1810, 28, true},
    {kTagText080B, props::kText080B, 32, true},
    {kTagShotInfo, props::kShotInfo, 66, true},
    {kTagCameraSettings, props::kCameraSettings, 92, true},
    {kTagRecord10AA, props::kRecord10AA, 10, true},
    {kTagGeometry, props::kGeometry, 34, true},
    {kTagDecoderTable, props::kDecoderTable, 16, true},
    {kTagCalibrationLevels, props::kCalibrationLevels, 26, true},
    {kTagRecord10C1, props::kRecord10C1, 26, true},
    {kTagColourTuning, props::kColourTuning, 884, true},
    {kTagColourTemperatures, props::kColourTemperatures, 20, true},
    {kTagWhiteBalance, props::kWhiteBalance, 82, true},
    {kTagStageParameters, props::kStageParameters, 3714, true},
    {kTagCalibrationTable, props::kCalibrationTableRecord, 62, true},
    {kTagColourSpace, props::kColourSpace, 2, false},
    {kTagGainScale, props::kGainScale, 2, false},
};

// The table covers the record without gaps or overlaps.
constexpr bool propertyFieldsTile() {
    size_t next = 0;
    for (const PropertyField& field : kPropertyFields) {
        if (field.offset != next) {
            return false;
        }
        next += field.size;
    }
    return next == props::kSize;
}
static_assert(propertyFieldsTile());

}  // namespace rawmill
