#include "stages/matrix4x3_stage.h"

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "stages/wrap_int.h"

namespace rawmill {

namespace {

// Median-form fixed-point product: quarter-scale sample times coefficient, 1/512 steps.
inline int32_t matrixTerm(int32_t c, int32_t v) {
    return wrapMul(c, v >> 2) >> 9;
}

// The same, rounded to an even value.
inline int32_t matrixTermEven(int32_t c, int32_t v) {
    return (matrixTerm(c, v) + 1) & ~1;
}

inline int32_t matrixRow(const ColourMatrix& c, int row, int32_t r, int32_t g1, int32_t b,
                         int32_t g2) {
    const int k = 4 * row;
    const int32_t sum = wrapAdd(wrapAdd(wrapMul(c[k], r), wrapMul(c[k + 1], g1)),
                                wrapAdd(wrapMul(c[k + 2], b), wrapMul(c[k + 3], g2)));
    return sum / 2048;
}

}  // namespace

void matrixFourPortLine(const ColourMatrix& c, const ColourPlanes& in, const MatrixOutput& out,
                        int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        const int32_t r = in.red[x];
        const int32_t g1 = in.green1[x];
        const int32_t g2 = in.green2[x];
        const int32_t b = in.blue[x];
        out.redDifference[x] = matrixRow(c, 0, r, g1, b, g2);
        out.luma[x] = matrixRow(c, 1, r, g1, b, g2);
        out.blueDifference[x] = matrixRow(c, 2, r, g1, b, g2);
    }
}

void matrixMedianLine(const ColourMatrix& c, const ColourPlanes& in, const int32_t* redMinusGreen,
                      const int32_t* blueMinusGreen, const MatrixOutput& out, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        const int32_t m0 = redMinusGreen[x];
        const int32_t m1 = blueMinusGreen[x];
        out.redDifference[x] = (matrixTerm(c[0], m0) & ~3) + (matrixTerm(c[2], m1) & ~3);
        out.blueDifference[x] = (matrixTerm(c[8], m0) & ~3) + (matrixTerm(c[10], m1) & ~3);
        const int32_t blueAndGreen2 =
            (matrixTermEven(c[6], in.blue[x]) + matrixTermEven(c[7], in.green2[x])) & ~3;
        out.luma[x] =
            (blueAndGreen2 + matrixTermEven(c[5], in.green1[x]) + matrixTermEven(c[4], in.red[x])) &
            ~3;
    }
}

Matrix4x3Stage::Matrix4x3Stage(const char* name, int32_t width, int32_t /*height*/)
    : Component(name, 1, width, 4, 3) {
    setKind(kind::kMatrix4x3);
}

int32_t Matrix4x3Stage::process(int32_t firstOffset, int32_t lastOffset) {
    Component* hokan = findInput(kind::kHokanVHProc);
    Component* median = findInput(kind::kMedianCrCb);
    if (hokan == nullptr || median == nullptr) {
        return 98;
    }
    const DevelopState& state = developState();
    ColourMatrix c = standardMatrix;
    if (state.processingMode != 1) {
        for (int i = 0; i < 12; ++i) {
            c[i] = state.colourMatrix[i];
        }
    }
    const bool fourPort = state.medianSelect == -1;
    const int32_t w = width();
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const ColourPlanes in{hokan->outputLine(o, 0), hokan->outputLine(o, 1),
                              hokan->outputLine(o, 2), hokan->outputLine(o, 3)};
        const MatrixOutput out{ownLine(0, o), ownLine(1, o), ownLine(2, o)};
        if (fourPort) {
            matrixFourPortLine(c, in, out, w);
        } else {
            matrixMedianLine(c, in, median->outputLine(o, 0), median->outputLine(o, 1), out, w);
        }
    }
    return 0;
}

}  // namespace rawmill
