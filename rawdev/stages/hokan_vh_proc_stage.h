#pragma once

// Bilinear interpolation of the four colour-filter planes (red, G1, G2, blue, each at four times
// the sample scale) with the two green planes exchanged where the horizontal variation clearly
// dominates.

#include <cstdint>

#include "pipeline/develop_state.h"
#include "stages/demosaic_stage.h"

namespace rawmill {

// Vertical pass: fills the four planes from the lines above, at and below; each plane gets its
// own colour's sites (others 0). `oddLine` is the parity of the absolute sensor line.
void hokanVerticalLine(const int32_t* above, const int32_t* centre, const int32_t* below,
                       int32_t width, bool oddLine, int32_t* const planes[4]);

// Horizontal pass for a plane whose values sit in even columns: even columns double, odd
// columns become the sum of their neighbours, the last column twice its left neighbour.
// `orig` is the plane before the pass; width even, at least 4.
void spreadEvenColumns(const int32_t* orig, int32_t width, int32_t* out);

// The same for values in odd columns: column 0 is twice column 1.
void spreadOddColumns(const int32_t* orig, int32_t width, int32_t* out);

// Exchanges first[x] and second[x] wherever measure[x] < -threshold.
void exchangeWhereHorizontal(const int32_t* measure, int32_t threshold, int32_t width,
                             int32_t* first, int32_t* second);

class HokanVHProcStage final : public DemosaicStage {
  public:
    HokanVHProcStage(const char* name, int32_t width, int32_t height, const DevelopState& state);

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

  protected:
    // Inputs by kind: the white balance and VHDiff (RESULT_MISSING if one is missing);
    // RESULT_BAD_PARAMETER for a width the pair loops cannot handle (odd or below 4).
    [[nodiscard]] int32_t start() override;

  private:
    const DevelopState& state_;  // of the development this stage belongs to
    int32_t threshold_ = 0;
};

}  // namespace rawmill
