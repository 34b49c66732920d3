// YMixStage: adds the A-Filter detail to the smooth luminance, derives a brightness level per pixel
// and builds the tone-curved luminance from it and the red and blue planes.
#pragma once

#include <cstdint>

#include "buffers/block_array.h"
#include "pipeline/component.h"
#include "pipeline/develop_state.h"

namespace rawmill {

inline constexpr int kLumaCurveEntries = 8192;
inline constexpr int kLumaCurveWords = 38;  // L0..L37

// Offsets and weights of the tone step, from lumaMixA, lumaMixB and lumaWeights.
struct LumaMix {
    int32_t offsetRed = 0;   // Or
    int32_t offsetBlue = 0;  // Ob
    int32_t offsetLuma = 0;  // Oy
    int32_t weightRed = 0;   // wR
    int32_t weightLuma = 0;  // wY
    int32_t weightBlue = 0;  // wB
};

// Builds the 8192-entry tone curve from the segment words L0..L37; the identity when `identity`.
void buildLumaCurve(const int16_t* words, bool identity, uint16_t* curve) noexcept;

// Step 1: port1 = smooth + detail*gainA/8, port0 = clip(port1 - detail*gainB/8, -65535, 65534).
void ymixDetailLine(const int32_t* smooth, const int32_t* detail, int32_t gainA, int32_t gainB,
                    int32_t* port0, int32_t* port1, int width) noexcept;

// Step 2: brightness level into `level`, tone-curved luminance into `luma` (in place over step 1's
// port 0). `sixteenBit` selects the plain weighted sum; otherwise the masked 8-bit form. The
// inner columns in vector form for the running CPU; `curve` holds kLumaCurveEntries entries.
void ymixToneLine(const int32_t* red, const int32_t* blue, const uint16_t* curve,
                  const LumaMix& mix, bool sixteenBit, int32_t* luma, int32_t* level,
                  int width) noexcept;

// The plain form of ymixToneLine, one column at a time; the reference for the fast form.
void ymixToneLineReference(const int32_t* red, const int32_t* blue, const uint16_t* curve,
                           const LumaMix& mix, bool sixteenBit, int32_t* luma, int32_t* level,
                           int width) noexcept;

// The vector part of ymixToneLine: columns 1..width-2 only.
void ymixToneInterior(const int32_t* red, const int32_t* blue, const uint16_t* curve,
                      const LumaMix& mix, bool sixteenBit, int32_t* luma, int32_t* level,
                      int width) noexcept;

// "Ramen to YMIX": port 0 tone-curved luminance, port 1 detail-enhanced luminance, port 2 level.
class YMixStage final : public Component {
  public:
    YMixStage(const char* name, int32_t width, int32_t height, int32_t unused, int32_t outputMode,
              const DevelopState& state);

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

    const uint16_t* lumaCurve() const { return lumaCurve_.get(); }

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    const DevelopState& state_;  // of the development this stage belongs to
    Component* afilter_ = nullptr;
    Component* smooth_ = nullptr;
    Component* planes_ = nullptr;
    int32_t gainA_ = 0;
    int32_t gainB_ = 0;
    LumaMix mix_{};
    BlockArray<uint16_t> lumaCurve_;
    int32_t outputMode_;
};

}  // namespace rawmill
