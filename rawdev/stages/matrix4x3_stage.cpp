/*
 * Mixes interpolated colour planes into luminance and two colour differences, line by line. At
 * start the stage looks up its two inputs and fixes the coefficients and the arithmetic form, so
 * process depends on start having succeeded. One form weighs all four colour planes and divides
 * once per row; the other takes the colour differences from the median planes and masks low bits
 * at set points. The two forms round differently and are not interchangeable bit for bit.
 */
#include "stages/matrix4x3_stage.h"

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "pipeline/wrapping_arith.h"

namespace rawmill {

namespace {

// Median-form fixed-point product: quarter-scale sample times coefficient, 1/512 steps.
inline int32_t matrixTerm(int32_t c, int32_t v) {
    // Dropping two bits first and nine after divides by 2048 in total. With c = 307 and v = 1000:
    // 250 * 307 = 76750, and >> 9 gives 149. Negative products round down, not toward zero.
    return wrapMul(c, v >> 2) >> 9;
}

// The same, rounded to an even value.
inline int32_t matrixTermEven(int32_t c, int32_t v) {
    // Odd terms go up by one and even ones stay: 149 becomes 150, 150 stays 150.
    return (matrixTerm(c, v) + 1) & ~1;
}

// One matrix row over a line: (c0*R + c1*G1 + c2*B + c3*G2) / 2048.
void matrixRowLine(const int16_t* c, const ColourPlanes& in, int32_t* __restrict out,
                   int32_t width) {
    const int32_t cr = c[0];
    const int32_t cg1 = c[1];
    const int32_t cb = c[2];
    const int32_t cg2 = c[3];
    // The __restrict qualifiers promise that the output overlaps none of the input planes; callers
    // must keep to that.
    const int32_t* __restrict r = in.red;
    const int32_t* __restrict g1 = in.green1;
    const int32_t* __restrict g2 = in.green2;
    const int32_t* __restrict b = in.blue;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t sum = wrapAdd(wrapAdd(wrapMul(cr, r[x]), wrapMul(cg1, g1[x])),
                                    wrapAdd(wrapMul(cb, b[x]), wrapMul(cg2, g2[x])));
        // Division truncates toward zero, so a sum of -2047 gives 0 where a shift would give -1.
        // With the standard luminance row, which sums to 1024, four inputs of 1000 give 500.
        out[x] = sum / 2048;
    }
}

// A colour difference from the two median planes.
void medianDifferenceLine(int32_t cRed, int32_t cBlue, const int32_t* __restrict m0,
                          const int32_t* __restrict m1, int32_t* __restrict out, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        // Each term is masked to a multiple of 4 before the addition. Terms 3 and 3 give 0;
        // masking their sum instead would give 4.
        out[x] = (matrixTerm(cRed, m0[x]) & ~3) + (matrixTerm(cBlue, m1[x]) & ~3);
    }
}

}  // namespace

void matrixFourPortLineReference(const ColourMatrix& c, const ColourPlanes& in,
                                 const MatrixOutput& out, int32_t width) {
    // Matrix rows and output ports are ordered differently: row 0 feeds port 1, and row 1 feeds
    // port 0.
    matrixRowLine(&c[0], in, out.redDifference, width);
    matrixRowLine(&c[4], in, out.luma, width);
    matrixRowLine(&c[8], in, out.blueDifference, width);
}

void matrixMedianLineReference(const ColourMatrix& c, const ColourPlanes& in,
                               const int32_t* redMinusGreen, const int32_t* blueMinusGreen,
                               const MatrixOutput& out, int32_t width) {
    // Only the red and blue coefficients of these rows are used, because green is already
    // subtracted in the median planes.
    medianDifferenceLine(c[0], c[2], redMinusGreen, blueMinusGreen, out.redDifference, width);
    medianDifferenceLine(c[8], c[10], redMinusGreen, blueMinusGreen, out.blueDifference, width);
    const int32_t cr = c[4];
    const int32_t cg1 = c[5];
    const int32_t cb = c[6];
    const int32_t cg2 = c[7];
    const int32_t* __restrict r = in.red;
    const int32_t* __restrict g1 = in.green1;
    const int32_t* __restrict g2 = in.green2;
    const int32_t* __restrict b = in.blue;
    int32_t* __restrict y = out.luma;
    for (int32_t x = 0; x < width; ++x) {
        // Blue and second green are summed and masked before the other two join.
        const int32_t blueAndGreen2 = (matrixTermEven(cb, b[x]) + matrixTermEven(cg2, g2[x])) & ~3;
        // Both masks matter. If blue and second green give 150 and 4, the first mask turns 154
        // into 152; adding 2 and 0 gives 154, masked to 152. A single mask at the end would give
        // 156.
        y[x] = (blueAndGreen2 + matrixTermEven(cg1, g1[x]) + matrixTermEven(cr, r[x])) & ~3;
    }
}

Matrix4x3Stage::Matrix4x3Stage(const char* name, int32_t width, int32_t /*height*/,
                               const DevelopState& state)
    : Component(name, 1, width, 4, 3), state_(state) {
    setKind(kind::kMatrix4x3);
}

int32_t Matrix4x3Stage::start() {
    hokan_ = findInput(kind::kHokanVHProc);
    median_ = findInput(kind::kMedianCrCb);
    if (hokan_ == nullptr || median_ == nullptr) {
        return RESULT_MISSING;
    }
    const DevelopState& state = state_;
    matrix_ = standardMatrix;
    // Mode 1 keeps the standard matrix; any other mode replaces all twelve coefficients.
    if (state.processingMode != 1) {
        for (int i = 0; i < 12; ++i) {
            matrix_[i] = state.colourMatrix[i];
        }
    }
    fourPort_ = state.medianSelect == -1;
    return RESULT_OK;
}

int32_t Matrix4x3Stage::process(int32_t firstOffset, int32_t lastOffset) {
    Component* hokan = hokan_;
    Component* median = median_;
    const ColourMatrix& c = matrix_;
    const bool fourPort = fourPort_;
    const int32_t w = width();
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const ColourPlanes in{hokan->outputLine(o, 0), hokan->outputLine(o, 1),
                              hokan->outputLine(o, 2), hokan->outputLine(o, 3)};
        const MatrixOutput out{ownLine(0, o), ownLine(1, o), ownLine(2, o)};
        const int32_t* redMinusGreen = median->outputLine(o, 0);
        const int32_t* blueMinusGreen = median->outputLine(o, 1);
        // The median lines must exist even in the four-port form, which does not read them. On
        // failure, lines already processed stay written.
        if (!in.red || !in.green1 || !in.green2 || !in.blue || !out.luma || !out.redDifference ||
            !out.blueDifference || !redMinusGreen || !blueMinusGreen) {
            return RESULT_MISSING;
        }
        if (fourPort) {
            matrixFourPortLine(c, in, out, w);
        } else {
            matrixMedianLine(c, in, redMinusGreen, blueMinusGreen, out, w);
        }
    }
    return RESULT_OK;
}

}  // namespace rawmill
