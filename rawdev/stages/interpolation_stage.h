#pragma once

// Colour interpolation proper: separable and vertical-first interpolations of red, green and
// blue, red and blue blended adaptively by the variation measure and the green level, and the
// two colour differences R - G and B - G chosen among the green estimates. All planes are at
// four times the sample scale once the stage is done.

#include <cstdint>

#include "buffers/block_array.h"
#include "pipeline/develop_state.h"
#include "stages/demosaic_stage.h"

namespace rawmill {

inline constexpr int32_t kInterpolationPlanes = 9;
inline constexpr int32_t kBlendWeightCount = 256;

// The blend-weight curve from shift s and start a: 0 below a, a ramp of (k * step) / 8 from a on,
// 32 from n on (step = 256 >> s). RESULT_BAD_PARAMETER for s >= 9, where the curve is undefined.
[[nodiscard]] int32_t buildBlendWeights(int32_t shift, int32_t start, int32_t* weights);

// The passes, one line each. Widths are even and at least 4 (the stage refuses others); the
// horizontal passes read `orig` and write `out`, which must not overlap.

// Pass 1: rows[0..4] are the lines at -2..+2. Fills planes 0..6 (8x vertical C00, C01, C10, C11 in
// their own columns; 2x vertical green everywhere; 2x vertical red and blue).
void interpolationVerticalLine(const int32_t* const rows[5], int32_t width, bool oddLine,
                               int32_t* const planes[7]);

// Pass 2: horizontal red (values in even columns) and blue (odd columns) of the adaptive planes.
void horizontalRedLine(const int32_t* orig, int32_t width, int32_t* out);
void horizontalBlueLine(const int32_t* orig, int32_t width, int32_t* out);

// Pass 3: vertical-first red from plane 0 and blue from plane 3 as pass 1 left them.
void verticalFirstRedLine(const int32_t* plane0, int32_t width, int32_t* out);
void verticalFirstBlueLine(const int32_t* plane3, int32_t width, int32_t* out);

// Pass 4: horizontal smoothing of the planes with values in even columns (0, 2), in odd columns
// (1, 3), and of the green plane (4).
void smoothEvenColumnsLine(const int32_t* orig, int32_t width, int32_t* out);
void smoothOddColumnsLine(const int32_t* orig, int32_t width, int32_t* out);
void smoothGreenLine(const int32_t* orig, int32_t width, int32_t* out);

// Pass 5: adaptive red into `red` (plane 5) and blue into `blue` (plane 6), limited to 16 bits.
struct AdaptiveBlendInputs {
    const int32_t* red;        // plane 0
    const int32_t* blue;       // plane 3
    const int32_t* green;      // plane 4
    const int32_t* redFirst;   // plane 7
    const int32_t* blueFirst;  // plane 8
    const int32_t* measure;    // VHDiff
    const int32_t* weights;    // blend-weight curve, kBlendWeightCount entries
    int32_t blendMode;         // interpolationParams word 7
};
// In vector form for the running CPU; the ...Reference forms of passes 5 and 6 are the plain ones,
// one column at a time, and give the same bits.
void adaptiveRedBlueLine(const AdaptiveBlendInputs& in, int32_t width, int32_t* red, int32_t* blue);
void adaptiveRedBlueLineReference(const AdaptiveBlendInputs& in, int32_t width, int32_t* red,
                                  int32_t* blue);

// Pass 6: colour differences into `rMinusG` (plane 1, holding G1 before) and `bMinusG` (plane 2,
// holding G2 before). `exchange` is whether the interpolation select enables the green exchange.
void colourDifferenceLine(const int32_t* red, const int32_t* blue, const int32_t* green,
                          const int32_t* measure, bool exchange, int32_t threshold, int32_t width,
                          int32_t* rMinusG, int32_t* bMinusG);
void colourDifferenceLineReference(const int32_t* red, const int32_t* blue, const int32_t* green,
                                   const int32_t* measure, bool exchange, int32_t threshold,
                                   int32_t width, int32_t* rMinusG, int32_t* bMinusG);

class InterpolationStage final : public DemosaicStage {
  public:
    InterpolationStage(const char* name, int32_t width, int32_t height, const DevelopState& state);

    // Inputs by kind: the white balance and VHDiff (RESULT_MISSING if one is missing);
    // RESULT_BAD_PARAMETER for a weight shift of 9 or more, or a width the pair loops cannot handle
    // (odd or below 4).
    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    const DevelopState& state_;         // of the development this stage belongs to
    BlockArray<int32_t> blendWeights_;  // built at start
    int32_t threshold_ = 0;
    int32_t blendMode_ = 0;
    bool exchange_ = false;
};

}  // namespace rawmill
