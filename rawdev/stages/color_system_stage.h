#pragma once
// Colour system: horizontal chroma filter, conversion to R, G, B, tone curve, conversion to the
// output colour differences Cr and Cb, saturation and hue.

#include <array>
#include <cstdint>
#include "buffers/block_array.h"
#include "pipeline/component.h"
#include "pipeline/develop_state.h"

namespace rawmill {

inline constexpr int32_t kToneTableSize = 4106;
inline constexpr int32_t kSaturationTableSize = 256;

using ToneCurve = std::array<int16_t, 59>;
using ColourSystemLevels = std::array<int16_t, 7>;

// One point of the nine-segment tone curve, a = table index - 2048; -512..511.
int32_t toneValue(const ToneCurve& t, int32_t a);
// Entry i = toneValue(i - 2048).
void buildToneTable(const ToneCurve& t, int32_t* table);
// Gain per chroma magnitude step (128 = unity).
void buildSaturationTable(const ColourSystemLevels& s, int32_t* table);

// The six steps of one line. Each runs in vector form for the running CPU; its ...Reference
// form is the plain one, one column at a time, and gives the same bits.

// Step 1: horizontal filter, nine-tap (`running` false) or the running filter over averaged
// pairs. The four columns at each end are copied.
void colourFilterLine(const int32_t* in, int32_t* out, int32_t width, bool running);
void colourFilterLineReference(const int32_t* in, int32_t* out, int32_t width, bool running);

struct ColourNoise {
    int32_t red;    // O0
    int32_t green;  // O1
    int32_t blue;   // O2
};

// Step 2, in place: (Y, P1, P2) become (R, G, B), each clipped to -512..8191.
void toRgbLine(int32_t* yToRed, int32_t* p1ToGreen, int32_t* p2ToBlue, const ColourNoise& o,
               int32_t width);
void toRgbLineReference(int32_t* yToRed, int32_t* p1ToGreen, int32_t* p2ToBlue,
                        const ColourNoise& o, int32_t width);

// Step 3, in place on one plane.
void toneLine(int32_t* v, const int32_t* toneTable, int32_t width);
void toneLineReference(int32_t* v, const int32_t* toneTable, int32_t width);

// Step 4, in place: G becomes Cr, B becomes Cb, both clipped to -4096..4095. `plainForm` is the
// 16-bit output form, otherwise the masked 8-bit form, whose inputs are step 2's or step 3's
// outputs (-16384..16383).
void toColourDifferenceLine(const int32_t* red, int32_t* greenToCr, int32_t* blueToCb,
                            bool plainForm, int32_t width);
void toColourDifferenceLineReference(const int32_t* red, int32_t* greenToCr, int32_t* blueToCb,
                                     bool plainForm, int32_t width);

// Step 5, in place.
void saturationLine(int32_t* cr, int32_t* cb, const int32_t* saturationTable, bool plainForm,
                    int32_t width);
void saturationLineReference(int32_t* cr, int32_t* cb, const int32_t* saturationTable,
                             bool plainForm, int32_t width);

// Hue factors in their stored order m0..m3.
using HueMix = std::array<int16_t, 4>;

// Step 6, in place; Cb' uses the old Cr.
void hueLine(int32_t* cr, int32_t* cb, const HueMix& m, int32_t width);
void hueLineReference(int32_t* cr, int32_t* cb, const HueMix& m, int32_t width);

class ColorSystemStage : public Component {
  public:
    // `outputMode` 2 for 16-bit output, otherwise 1.
    ColorSystemStage(const char* name, int32_t width, int32_t height, int32_t outputMode,
                     const DevelopState& state);

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

    int32_t outputMode() const { return outputMode_; }
    const int32_t* toneTable() const { return toneTable_.get(); }
    const int32_t* saturationTable() const { return saturationTable_.get(); }

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    const DevelopState& state_;  // of the development this stage belongs to
    [[nodiscard]] int32_t buildTables();

    Component* chroma_ = nullptr;
    Component* matrix_ = nullptr;
    bool running_ = false;
    bool full_ = false;
    ColourNoise noise_{};
    HueMix hue_{};
    BlockArray<int32_t> toneTable_;
    BlockArray<int32_t> saturationTable_;
    int32_t outputMode_;
};

}  // namespace rawmill
