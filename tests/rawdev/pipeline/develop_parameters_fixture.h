// The property record and derivation set-up shared by the tests of the parameter derivation.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "input/picture_properties.h"
#include "pipeline/colour_tuning.h"
#include "pipeline/develop_parameters.h"
#include "pipeline/develop_state.h"
#include "rawmill/rawmill.h"

namespace rawmill::testing {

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
inline DevelopState neutralState() {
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

}  // namespace rawmill::testing
