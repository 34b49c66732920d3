#pragma once
// Chroma suppression: weakens the colour differences where the picture is bright.

#include <array>
#include <cstdint>
#include "buffers/block_array.h"
#include "pipeline/component.h"
#include "pipeline/develop_state.h"

namespace rawmill {

inline constexpr int32_t kSuppressionLevels = 1024;

// The 24 parameter words: gains p0..p3, levels p4..p11, curve words p12..p23.
using ChromaSuppressWords = std::array<int16_t, 24>;

// Builds the chroma gain per brightness level (128 = unity) from the parameter words and the
// strength factor (0 = no compression). Returns RESULT_OK, or RESULT_BAD_PARAMETER for an invalid
// p4 or slope code (the curve is then left untouched).
[[nodiscard]] int32_t buildSuppressionCurve(const ChromaSuppressWords& p, float strength,
                                            int32_t* curve);

// Offsets of the suppression inputs, already scaled and reduced modulo 65536.
struct ChromaOffsets {
    int32_t luma;  // D
    int32_t red;   // Eo
    int32_t blue;  // Go
};

// (p * 64) mod 65536, the mathematical modulo: 0..65535 also for negative p.
inline int32_t chromaOffset(int16_t p) {
    return (static_cast<int32_t>(p) * 64) & 0xFFFF;
}

struct ChromaGains {
    int32_t bluePositive;  // p0
    int32_t redPositive;   // p1
    int32_t blueOther;     // p2
    int32_t redOther;      // p3
};

struct ChromaSuppressInputs {
    const int32_t* redDifference;   // Matrix4x3Stage port 1
    const int32_t* blueDifference;  // Matrix4x3Stage port 2
    const int32_t* lowPass;         // HorLpfStage port 0
    const int32_t* red;             // HokanVHProcStage port 0
    const int32_t* blue;            // HokanVHProcStage port 3
};

struct ChromaSuppressOutputs {
    int32_t* redDifference;
    int32_t* blueDifference;
    int32_t* luma;
};

// One line; `weightedLevel` is true for the 38/19/7 brightness weighting (p12 non-zero). In
// vector form for the running CPU; `curve` holds kSuppressionLevels entries.
void chromaSuppressLine(const ChromaSuppressInputs& in, const ChromaSuppressOutputs& out,
                        const int32_t* curve, const ChromaGains& gains,
                        const ChromaOffsets& offsets, bool weightedLevel, int32_t width);

// The plain form of chromaSuppressLine, one column at a time; the reference for the fast form.
void chromaSuppressLineReference(const ChromaSuppressInputs& in, const ChromaSuppressOutputs& out,
                                 const int32_t* curve, const ChromaGains& gains,
                                 const ChromaOffsets& offsets, bool weightedLevel, int32_t width);

class ChromaSuppressStage : public Component {
  public:
    ChromaSuppressStage(const char* name, int32_t width, int32_t height, const DevelopState& state);

    // Compression of the curve for a negative exposure shift s (-20..-1): factor 2^(s/10).
    // 0..20 leave the factor as it is; outside -20..20 gives RESULT_BAD_PARAMETER and changes
    // nothing.
    [[nodiscard]] int32_t setStrength(int32_t s);

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

    float strengthFactor() const { return strength_; }
    // The built curve, or null before a successful start.
    const int32_t* suppressionCurve() const { return curve_.get(); }

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    const DevelopState& state_;  // of the development this stage belongs to
    float strength_ = 0.0f;
    Component* matrix_ = nullptr;
    Component* lowPass_ = nullptr;
    Component* hokan_ = nullptr;
    BlockArray<int32_t> curve_;
    ChromaGains gains_{};
    ChromaOffsets offsets_{};
    bool weighted_ = false;
};

}  // namespace rawmill
