// YMainStage: adds the aperture-correction sum, weighted by a gain that depends on the brightness
// level and on the sign of the sum, to the luminance, then darkens strongly coloured pixels.
#pragma once

#include <cstdint>

#include "buffers/block_array.h"
#include "pipeline/component.h"
#include "pipeline/develop_state.h"

namespace rawmill {

inline constexpr int kApertureGainEntries = 1024;
inline constexpr int kApertureGainWords = 11;  // q0..q10
inline constexpr int kLumaDarkeningEntries = 256;

// V from the yMainGain word: 256 when its low half is 1, else its high half (signed).
int32_t overallApertureGain(int32_t yMainGain) noexcept;

// Builds one aperture-gain table (entries stored modulo 65536, read unsigned) from q0..q10.
void buildApertureGainTable(const int16_t* q, int32_t overallGain, uint16_t* table) noexcept;

// Builds one colour-darkening table from the words start, base, range, slope and shift
// (Y1..Y5 for blue, Y7..Y11 for red), read as unsigned 16-bit.
void buildLumaDarkeningTable(const uint16_t* words, int16_t* table) noexcept;

// Standard processing: Y on the 13-bit scale straight from the tone-curved luminance. The 8-bit
// form keeps its 8-bit steps (Ym/256) but is lifted by 32 like the colour-darkening step does.
void ymainPlainLine(const int32_t* toned, bool sixteenBit, int32_t* y, int width) noexcept;

// The four aperture signals of one line.
struct ApertureSignals {
    const int32_t* horizontal0;
    const int32_t* horizontal1;
    const int32_t* vertical;
    const int32_t* band;
};

// Step 1 of full processing: Y = toned luminance + gain-weighted aperture sum (8 or 13 bits).
// The inner columns in vector form for the running CPU; the gain tables hold
// kApertureGainEntries entries.
void ymainApertureLine(const ApertureSignals& aperture, const int32_t* level, const int32_t* toned,
                       const uint16_t* positiveGain, const uint16_t* negativeGain, bool sixteenBit,
                       int32_t* y, int width) noexcept;

// The plain form of ymainApertureLine, one column at a time; the reference for the fast form.
void ymainApertureLineReference(const ApertureSignals& aperture, const int32_t* level,
                                const int32_t* toned, const uint16_t* positiveGain,
                                const uint16_t* negativeGain, bool sixteenBit, int32_t* y,
                                int width) noexcept;

// The vector part of ymainApertureLine: columns 2..width-3 only.
void ymainApertureInterior(const ApertureSignals& aperture, const int32_t* level,
                           const int32_t* toned, const uint16_t* positiveGain,
                           const uint16_t* negativeGain, bool sixteenBit, int32_t* y,
                           int width) noexcept;

// Thresholds of the darkening step, 32*Y0 and 32*Y6 (3 stands for 4).
int32_t darkeningThreshold(uint16_t word) noexcept;

// Step 2: darkens by the colour differences above the thresholds (0 or more); the 8-bit form is
// lifted to the 13-bit scale on the way. In vector form for the running CPU; the tables hold
// kLumaDarkeningEntries entries.
void ymainDarkenLine(const int32_t* cr, const int32_t* cb, const int16_t* blueTable,
                     const int16_t* redTable, int32_t thresholdBlue, int32_t thresholdRed,
                     bool sixteenBit, int32_t* y, int width) noexcept;

// The plain form of ymainDarkenLine; the reference for the fast form.
void ymainDarkenLineReference(const int32_t* cr, const int32_t* cb, const int16_t* blueTable,
                              const int16_t* redTable, int32_t thresholdBlue, int32_t thresholdRed,
                              bool sixteenBit, int32_t* y, int width) noexcept;

// "YMain Procs": port 0 is the luminance Y that the RGB output converts.
class YMainStage final : public Component {
  public:
    YMainStage(const char* name, int32_t width, int32_t height, int32_t unused, int32_t outputMode,
               const DevelopState& state);

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    const DevelopState& state_;  // of the development this stage belongs to
    Component* mix_ = nullptr;
    Component* hApc_ = nullptr;
    Component* rApc_ = nullptr;
    Component* vApc_ = nullptr;
    Component* colour_ = nullptr;
    bool plain_ = false;  // standard processing: the toned luminance only
    BlockArray<uint16_t> positiveApertureGain_;
    BlockArray<uint16_t> negativeApertureGain_;
    BlockArray<int16_t> blueLumaTable_;
    BlockArray<int16_t> redLumaTable_;
    int32_t thresholdBlue_ = 0;
    int32_t thresholdRed_ = 0;
    int32_t outputMode_;
};

}  // namespace rawmill
