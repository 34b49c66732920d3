/*
 * Fills the derived part of a DevelopState from options already loaded into it and from the
 * picture's camera data. Control runs from the range check of the levels to one colour temperature
 * and the sensitivity steps; tuning tables are then blended at that temperature, and parameter
 * sets are picked by small indices made from the levels. White-balance gains come last, so the
 * caller's option block stays untouched if an earlier step fails. The order matters: the tuning
 * must be loaded before it is blended, and the lookups index tables without checks of their own. A
 * failure part way leaves the state partly derived.
 */
#include "pipeline/develop_parameters.h"

#include <cstring>

#include "input/picture_properties.h"
#include "pipeline/white_balance_gains.h"
#include "pipeline/wrapping_arith.h"
#include "rawmill/rawmill.h"

namespace rawmill {

namespace {

constexpr int32_t kCustomTemperatureMode = 9;
constexpr int32_t kGreyPointMode = -1;

// Built byte by byte, so the offset needs no alignment; the result is 0..65535.
int32_t readU16(const PictureProperties& properties, size_t offset) {
    const uint8_t* bytes = properties.bytes() + offset;
    return bytes[0] | bytes[1] << 8;
}

// The narrowing restores the sign: bytes FC FF read as 65532 and come back as -4.
int32_t readS16(const PictureProperties& properties, size_t offset) {
    return static_cast<int16_t>(readU16(properties, offset));
}

// Offsets within the stage parameter block.
namespace spb {
constexpr size_t kColourSystemSelect = 8;
constexpr size_t kInterpolationSelect = 16;
constexpr size_t kInterpolationParams = 30;
// From here to the curve, sets lie back to back, so the offsets follow from the field sizes: five
// filter sets of 28 bytes run from 56 to 196, five aperture sets of 176 bytes from there to 1076.
constexpr size_t kFilterParams = 56;
constexpr size_t kApertureParams = 196;
constexpr size_t kYMainGain = 1076;
constexpr size_t kLumaMixTable = 1096;
constexpr size_t kToneCurve = 3096;
constexpr size_t kChromaSuppressParams = 3214;
constexpr size_t kChromaSuppressLevels = 3294;
constexpr size_t kChromaSuppressCurve = 3374;
constexpr size_t kColourSystemNoise = 3398;
constexpr size_t kLumaMixA = 3428;
constexpr size_t kLumaMixB = 3432;
constexpr size_t kYMainParams = 3442;
}  // namespace spb

// Copies set `index` of same-sized sets starting at `base` into a state field.
template <typename Field>
void copySet(Field& field, const uint8_t* block, size_t base, int index = 0) {
    // The field's own size is the stride between sets, so resizing a DevelopState field would also
    // move every set after the first. The index is not checked here.
    std::memcpy(&field, block + base + sizeof(Field) * static_cast<size_t>(index), sizeof(Field));
}

bool within(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// One value of a three-breakpoint group at temperature T.
int16_t atTemperature(const int32_t breakpoints[3], const int16_t* values[3], int index,
                      int32_t temperature) {
    // Below the first breakpoint the first record holds unchanged; nothing is extrapolated.
    if (temperature < breakpoints[0]) {
        return values[0][index];
    }
    for (int i = 0; i < 2; ++i) {
        // Each interval includes its lower end, where the blend yields the lower value exactly.
        // With breakpoints 3000 and 5000, values 100 and 200 and T = 3500, the distances 1500 and
        // 500 give weights 3072 and 1024 of 4096, hence 125.
        if (breakpoints[i] <= temperature && temperature < breakpoints[i + 1]) {
            return static_cast<int16_t>(blend4096(values[i][index], values[i + 1][index],
                                                  wrapSub(breakpoints[i + 1], temperature),
                                                  wrapSub(temperature, breakpoints[i])));
        }
    }
    // Reached only when T is at or above the last breakpoint.
    return values[2][index];
}

// Fills `out` with `count` values of the records at T; Record has `breakpoint` and a value array
// reached through `valuesOf`.
template <typename Record, typename Values>
void lookUp(const Record (&records)[3], Values valuesOf, int count, int32_t temperature,
            int16_t* out) {
    const int32_t breakpoints[3] = {records[0].breakpoint, records[1].breakpoint,
                                    records[2].breakpoint};
    // These pointers lead into the records themselves, so `valuesOf` must take its record by
    // reference; a by-value parameter would leave them dangling.
    const int16_t* values[3] = {valuesOf(records[0]), valuesOf(records[1]), valuesOf(records[2])};
    for (int i = 0; i < count; ++i) {
        out[i] = atTemperature(breakpoints, values, i, temperature);
    }
}

// Levels and s4 index the tables directly, so they must be in range on entry. The matrix, hue and
// luma results are already stored when a zero saturation reference makes this fail.
int32_t colourTablesAt(DevelopState& state, const ColourTuning& tuning, int32_t temperature,
                       int16_t s4) {
    const int32_t colourLevel = state.colourLevel;
    const int32_t colourSpace = state.colourSpaceSelect;

    // Levels -2..2 give groups 0..4; colour space 1 takes group 5 whatever the level.
    const int matrixGroup = (colourSpace == 1 ? 3 : colourLevel) + 2;
    lookUp(
        tuning.matrixRecords[matrixGroup], [](const MatrixRecord& r) { return r.coefficients; }, 12,
        temperature, state.colourMatrix);

    int16_t hue[4];
    lookUp(
        tuning.hueRecords[state.hueLevel + 2], [](const HueRecord& r) { return r.hue; }, 4,
        temperature, hue);
    // The last two hue values are rebased against the middle record of level 0, so they become the
    // tuning offset plus the deviation from that record. The first two are used as looked up.
    const HueRecord& reference = tuning.hueRecords[2][1];
    const int16_t h3 = static_cast<int16_t>(
        hue[2] + tuning.tuningScalars[ColourTuning::kHueOffsetA] - reference.hue[2]);
    const int16_t h4 = static_cast<int16_t>(
        hue[3] + tuning.tuningScalars[ColourTuning::kHueOffsetB] - reference.hue[3]);
    state.hueMix[0] = h3;
    state.hueMix[1] = h4;
    state.hueMix[2] = hue[0];
    state.hueMix[3] = hue[1];

    lookUp(
        tuning.lumaWeightRecords, [](const LumaWeightRecord& r) { return r.weights; }, 3,
        temperature, state.lumaWeights);

    int16_t record[7];
    // Colour space 1 at level 0 still uses the tuning, through group 5; only its other levels take
    // the fixed records.
    const bool fromTuning = colourSpace == 0 || colourLevel == 0;
    if (fromTuning) {
        const int group = (colourSpace == 0 ? colourLevel : 3) + 2;
        std::memcpy(record, tuning.saturationRecords[group][s4], sizeof record);
        const int32_t scale = tuning.tuningScalars[ColourTuning::kSaturationScale];
        // The divisor is the first value of level 0 at step 0, and zero has to be refused before
        // wrapDiv. With a scale of 100 and a reference of 80, a record value of 120 becomes 150,
        // while 240 would give 300 and is capped at 255.
        const int32_t reference0 = tuning.saturationRecords[2][0][0];
        if (reference0 == 0) {
            return RESULT_BAD_PARAMETER;
        }
        int16_t value0 = static_cast<int16_t>(wrapDiv(wrapMul(record[0], scale), reference0));
        if (value0 > 255) {
            value0 = 255;
        }
        record[0] = value0;
    } else {
        // Fixed records depend on the colour level alone: neither sensitivity nor the tuning scale
        // enters.
        std::memcpy(record, kFixedSaturationRecords[colourLevel + 2], sizeof record);
    }
    static constexpr int kOrder[7] = {0, 3, 4, 2, 1, 5, 6};
    for (int i = 0; i < 7; ++i) {
        state.colourSystemLevels[i] = record[kOrder[i]];
    }
    return RESULT_OK;
}

// k follows sharpness, j colour level and space, s5 sensitivity. The caller must have bounded
// them, since copySet would read past the sets otherwise.
void copyStageParameters(DevelopState& state, const uint8_t* block, int k, int j, int s5) {
    copySet(state.colourSystemSelect, block, spb::kColourSystemSelect);
    copySet(state.interpolationSelect, block, spb::kInterpolationSelect);
    copySet(state.interpolationParams, block, spb::kInterpolationParams);
    copySet(state.filterParams, block, spb::kFilterParams, k);
    copySet(state.apertureParams, block, spb::kApertureParams, s5);
    copySet(state.yMainGain, block, spb::kYMainGain, k);
    // Tone level picks a run of five sets and s5 the one within it: level -1 with s5 = 3 gives set
    // 5 * 1 + 3 = 8.
    copySet(state.lumaMixTable, block, spb::kLumaMixTable, 5 * (state.toneLevel + 2) + s5);
    copySet(state.toneCurve, block, spb::kToneCurve);
    copySet(state.chromaSuppressParams, block, spb::kChromaSuppressParams, j);
    copySet(state.chromaSuppressLevels, block, spb::kChromaSuppressLevels, s5);
    copySet(state.chromaSuppressCurve, block, spb::kChromaSuppressCurve);
    copySet(state.colourSystemNoise, block, spb::kColourSystemNoise, s5);
    copySet(state.lumaMixA, block, spb::kLumaMixA);
    copySet(state.lumaMixB, block, spb::kLumaMixB);
    copySet(state.yMainParams, block, spb::kYMainParams, j);
}

// Works in two steps: settle the gains in use and report them, then correct the state's copy for
// the custom-temperature and grey-point modes.
int32_t setWhiteBalanceGains(DevelopState& state, const PictureProperties& properties,
                             int32_t temperature, uint8_t* optionBlock) {
    const int32_t mode = state.whiteBalanceMode;
    CalibrationTable table{};
    // Read even when gains are already valid, because the correction further down needs the table
    // too.
    if (mode == kCustomTemperatureMode) {
        table = readCalibrationTable(properties);
    }
    // Gains marked valid are kept as supplied; otherwise they are derived here.
    if (state.gainsValid == 0) {
        int32_t gains[4];
        if (mode == kCustomTemperatureMode) {
            const int32_t result = gainsForTemperature(table, readCalibrationLevels(properties, 2),
                                                       temperature, gains);
            if (result != RESULT_OK) {
                return result;
            }
        } else {
            // Grey-point mode without valid gains also lands here and gets slot 0.
            const int slot = presetSlot(mode);
            for (int p = 0; p < 4; ++p) {
                // A slot is four 16-bit gains, 8 bytes in all, so slot 2 starts 16 bytes in.
                gains[p] = readU16(properties, props::kPresetGains + 8 * slot + 2 * p);
            }
        }
        for (int p = 0; p < 4; ++p) {
            state.whiteBalanceGains[p] = gains[p];
        }
        // Must be set before the copy below, which begins at this flag, so the caller receives
        // gains and flag together.
        state.gainsValid = 1;
    }
    // The caller learns the gains in use.
    if (optionBlock != nullptr) {
        // Has to precede the corrections: the caller gets uncorrected gains, and handing these
        // back as valid does not apply the scaling twice.
        std::memcpy(optionBlock + kGainsBlockStart, stateBytes(state) + kGainsBlockStart,
                    kGainsBlockEnd - kGainsBlockStart);
    }
    if (mode != kCustomTemperatureMode && mode != kGreyPointMode) {
        return RESULT_OK;
    }
    // Corrected in a local array because the loop below binds references, which the misaligned
    // state field does not allow.
    int32_t gains[4];
    for (int p = 0; p < 4; ++p) {
        gains[p] = state.whiteBalanceGains[p];
    }
    if (mode == kCustomTemperatureMode) {
        // 1024 is unity: a gain of 2000 with factor 1536 becomes 3000.
        int32_t factor = 1024;
        const int32_t result = gainCorrection(
            table, readCalibrationLevels(properties, 1), readCalibrationLevels(properties, 2),
            readCalibrationLevels(properties, 3), temperature, factor);
        if (result != RESULT_OK) {
            return result;
        }
        for (int32_t& gain : gains) {
            gain = wrapMul(gain, factor) / 1024;
        }
    }
    // Applies to both remaining modes, after the temperature correction; the product is formed
    // before the division to keep precision.
    const int32_t scale = readU16(properties, props::kGainScale);
    for (int p = 0; p < 4; ++p) {
        state.whiteBalanceGains[p] = wrapMul(gains[p], scale) / 1024;
    }
    return RESULT_OK;
}

}  // namespace

int presetSlot(int32_t whiteBalanceMode) {
    // Modes are not in slot order: mode 2 reads slot 3. Modes -1 and 9 fall outside the table and
    // yield 0.
    static constexpr int kSlots[9] = {0, 1, 3, 4, 5, 6, 7, 0, 2};
    return within(whiteBalanceMode, 0, 8) ? kSlots[whiteBalanceMode] : 0;
}

int32_t sensitivityIndex(const PictureProperties& properties, int32_t levels, int16_t& step) {
    static constexpr int32_t kCodes[6] = {40, 48, 56, 64, 72, 80};
    static constexpr int16_t kSteps5[6] = {0, 0, 1, 2, 3, 4};
    static constexpr int16_t kSteps4[6] = {0, 0, 0, 1, 2, 3};
    if (levels != 4 && levels != 5) {
        return RESULT_BAD_PARAMETER;
    }
    // The division drops the remainder, so raw codes 224..227 all match 56, which is step 1 of
    // five or step 0 of four. `step` is left alone on failure.
    const int32_t code = readS16(properties, props::kSensitivityCode) / 4;
    for (int i = 0; i < 6; ++i) {
        if (kCodes[i] == code) {
            step = levels == 5 ? kSteps5[i] : kSteps4[i];
            return RESULT_OK;
        }
    }
    return RESULT_BAD_PARAMETER;
}

int32_t deriveDevelopParameters(DevelopState& state, ColourTuning& tuning,
                                const PictureProperties* properties, uint8_t* optionBlock) {
    // Levels index the tuning and parameter sets: refuse any that would reach outside them.
    if (!within(state.toneLevel, -2, 2) || !within(state.colourLevel, -2, 2) ||
        !within(state.hueLevel, -2, 2) || !within(state.sharpnessLevel, -2, 3) ||
        !within(state.colourSpaceSelect, 0, 1)) {
        return RESULT_BAD_PARAMETER;
    }
    if (properties == nullptr) {
        return RESULT_MISSING;
    }
    // Only the pointer is kept, so the picture data must outlive the use of this state.
    state.properties = properties;
    const uint8_t* block = properties->bytes() + props::kStageParameters;

    int32_t temperature;
    if (state.whiteBalanceMode == kCustomTemperatureMode) {
        temperature = state.customTemperature;
    } else {
        // Grey-point gains carry no temperature, so the picture's own white-balance setting
        // chooses the preset that supplies it.
        const int32_t mode = state.whiteBalanceMode == kGreyPointMode
                                 ? readU16(*properties, props::kWhiteBalanceSetting)
                                 : state.whiteBalanceMode;
        temperature = readU16(*properties, props::kPresetTemperatures + 2 * presetSlot(mode));
    }
    state.colourTemperature = temperature;

    int16_t s4 = 0;
    if (const int32_t result = sensitivityIndex(*properties, 4, s4); result != RESULT_OK) {
        return result;
    }
    state.sensitivityStep4 = s4;

    if (const int32_t result =
            loadColourTuning(properties->bytes() + props::kColourTuningBlock, tuning);
        result != RESULT_OK) {
        return result;
    }
    if (const int32_t result = colourTablesAt(state, tuning, temperature, s4);
        result != RESULT_OK) {
        return result;
    }

    int16_t s5 = 0;
    if (const int32_t result = sensitivityIndex(*properties, 5, s5); result != RESULT_OK) {
        return result;
    }
    state.sensitivityStep5 = s5;

    // Level 3 shares set 2 with level 0; the others map -2..2 to 0..4.
    const int k = state.sharpnessLevel == 3 ? 2 : state.sharpnessLevel + 2;
    // Colour spaces alternate within each level, giving 0..9: level -1 in space 1 is set 3.
    const int j = state.colourSpaceSelect + 2 * (state.colourLevel + 2);
    state.sharpnessSet = static_cast<int16_t>(k);
    state.chromaSet = static_cast<int16_t>(j);
    copyStageParameters(state, block, k, j, s5);

    return setWhiteBalanceGains(state, *properties, temperature, optionBlock);
}

}  // namespace rawmill
