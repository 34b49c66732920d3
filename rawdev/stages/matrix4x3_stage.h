#pragma once
// Colour matrix: mixes the interpolated colour planes into luminance and two colour differences.

#include <array>
#include <cstdint>

#include "pipeline/component.h"
#include "pipeline/develop_state.h"

namespace rawmill {

// Twelve coefficients in three rows of four: row 0 gives the red difference, row 1 luminance,
// row 2 the blue difference; within a row they weigh red, first green, blue, second green.
using ColourMatrix = std::array<int16_t, 12>;

// Fixed matrix of the standard colour processing: luminance row sums to 1024, the
// colour-difference rows to 0.
inline constexpr ColourMatrix standardMatrix = {717, -717, -113, 113, 307, 205,
                                                113, 399,  -307, 307, 911, -911};

// Planes of one line, all `width` samples.
struct ColourPlanes {
    const int32_t* red;
    const int32_t* green1;
    const int32_t* green2;
    const int32_t* blue;
};

struct MatrixOutput {
    int32_t* luma;            // port 0
    int32_t* redDifference;   // port 1
    int32_t* blueDifference;  // port 2
};

// All four colour planes through the matrix, each sum divided by 2048.
void matrixFourPortLine(const ColourMatrix& c, const ColourPlanes& in, const MatrixOutput& out,
                        int32_t width);

// Luminance from the colour planes, colour differences from the median planes (R - G, B - G),
// with the masked fixed-point steps of the hardware form.
void matrixMedianLine(const ColourMatrix& c, const ColourPlanes& in, const int32_t* redMinusGreen,
                      const int32_t* blueMinusGreen, const MatrixOutput& out, int32_t width);

// Both run in vector form for the running CPU; the ...Reference forms are the plain ones, one
// column at a time, and give the same bits.
void matrixFourPortLineReference(const ColourMatrix& c, const ColourPlanes& in,
                                 const MatrixOutput& out, int32_t width);
void matrixMedianLineReference(const ColourMatrix& c, const ColourPlanes& in,
                               const int32_t* redMinusGreen, const int32_t* blueMinusGreen,
                               const MatrixOutput& out, int32_t width);

class Matrix4x3Stage : public Component {
  public:
    Matrix4x3Stage(const char* name, int32_t width, int32_t height, const DevelopState& state);
    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    const DevelopState& state_;  // of the development this stage belongs to
    Component* hokan_ = nullptr;
    Component* median_ = nullptr;
    ColourMatrix matrix_{};
    bool fourPort_ = false;
};

}  // namespace rawmill
