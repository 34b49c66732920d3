// The colour matrix of one line in vector form, compiled for every CPU target and chosen on the
// running CPU.

// clang-format off
#undef HWY_TARGET_INCLUDE
// Applies a three-row colour matrix to a line in two arithmetic forms, each writing a red
// difference, a luma and a blue difference. The median form takes its difference rows from
// ready-made colour differences and only luma from the four colour planes, dropping low bits term
// by term. The four-port form takes each row from the four planes and divides once at the end. The
// places where bits are dropped shape the result, so steps cannot be merged or reordered freely.
#define HWY_TARGET_INCLUDE "simd/matrix4x3.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>
// clang-format on

#include "simd/columns-inl.h"
#include "simd/wrapping-inl.h"
#include "stages/matrix4x3_stage.h"

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Median-form fixed-point product: quarter-scale sample times coefficient, 1/512 steps. Each
// term stays within 2^22, so the sums of terms below cannot overflow.
template <class D>
HWY_INLINE hn::Vec<D> matrixTerm(D d, int32_t c, const int32_t* v, int32_t x) {
    // Both shifts round down, also below zero: with coefficient 512 a sample of 1000 gives 250,
    // and -5 gives -2.
    return hn::ShiftRight<9>(wrapMul(hn::Set(d, c), hn::ShiftRight<2>(hn::LoadU(d, v + x))));
}

template <class D>
HWY_INLINE hn::Vec<D> matrixTermEven(D d, int32_t c, const int32_t* v, int32_t x) {
    // Odd terms go up to the next even number: 5 becomes 6, -5 becomes -4, and 6 stays.
    return hn::And(hn::Add(matrixTerm(d, c, v, x), hn::Set(d, 1)), hn::Set(d, ~1));
}

template <class D>
HWY_INLINE hn::Vec<D> medianDifference(D d, int32_t cRed, int32_t cBlue, const int32_t* m0,
                                       const int32_t* m1, int32_t x) {
    // Each term is cut down to a multiple of four before the sum: 7 and 7 give 4 + 4 = 8, whereas
    // masking their sum would give 12.
    const auto mask = hn::Set(d, ~3);
    return hn::Add(hn::And(matrixTerm(d, cRed, m0, x), mask),
                   hn::And(matrixTerm(d, cBlue, m1, x), mask));
}

void MatrixMedianLine(const ColourMatrix& c, const ColourPlanes& in, const int32_t* redMinusGreen,
                      const int32_t* blueMinusGreen, const MatrixOutput& out, int32_t width) {
    forColumns(0, width, [&](auto d, int32_t x) HWY_ATTR {
        const auto mask = hn::Set(d, ~3);
        // The difference rows use only their red and blue coefficients; entries 1, 3, 9 and 11 are
        // not read in this form.
        hn::StoreU(medianDifference(d, c[0], c[2], redMinusGreen, blueMinusGreen, x), d,
                   out.redDifference + x);
        hn::StoreU(medianDifference(d, c[8], c[10], redMinusGreen, blueMinusGreen, x), d,
                   out.blueDifference + x);
        // Blue and second green are summed and masked before the other two join.
        const auto blueAndGreen2 = hn::And(
            hn::Add(matrixTermEven(d, c[6], in.blue, x), matrixTermEven(d, c[7], in.green2, x)),
            mask);
        // The early mask shows in the result: terms of 6 for blue, 0 for green2, 2 for green1 and
        // 0 for red give 4, where a single mask at the end would give 8.
        const auto luma = hn::Add(hn::Add(blueAndGreen2, matrixTermEven(d, c[5], in.green1, x)),
                                  matrixTermEven(d, c[4], in.red, x));
        hn::StoreU(hn::And(luma, mask), d, out.luma + x);
    });
}

template <class D>
HWY_INLINE hn::Vec<D> matrixRow(D d, const int16_t* c, const ColourPlanes& in, int32_t x) {
    // Coefficients within a row run red, green1, blue, green2, so blue comes before the second
    // green.
    const auto sum = wrapAdd(wrapAdd(wrapMul(hn::Set(d, c[0]), hn::LoadU(d, in.red + x)),
                                     wrapMul(hn::Set(d, c[1]), hn::LoadU(d, in.green1 + x))),
                             wrapAdd(wrapMul(hn::Set(d, c[2]), hn::LoadU(d, in.blue + x)),
                                     wrapMul(hn::Set(d, c[3]), hn::LoadU(d, in.green2 + x))));
    // Dividing the whole sum by 2048 keeps the fractions: two products of 1024 make 1, but divided
    // singly they would make 0. It truncates toward zero, so -3000 gives -1 where a shift would
    // give -2.
    return divideTruncating<11>(sum);
}

void MatrixFourPortLine(const ColourMatrix& c, const ColourPlanes& in, const MatrixOutput& out,
                        int32_t width) {
    forColumns(0, width, [&](auto d, int32_t x) HWY_ATTR {
        // Rows start at entries 0, 4 and 8, and matrixRow reads four neighbouring coefficients
        // from each.
        hn::StoreU(matrixRow(d, &c[0], in, x), d, out.redDifference + x);
        hn::StoreU(matrixRow(d, &c[4], in, x), d, out.luma + x);
        hn::StoreU(matrixRow(d, &c[8], in, x), d, out.blueDifference + x);
    });
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rawmill {

// The export builds the table of per-target pointers that the dispatch below reads, so it belongs
// in the part compiled once.
HWY_EXPORT(MatrixMedianLine);
HWY_EXPORT(MatrixFourPortLine);

void matrixMedianLine(const ColourMatrix& c, const ColourPlanes& in, const int32_t* redMinusGreen,
                      const int32_t* blueMinusGreen, const MatrixOutput& out, int32_t width) {
    HWY_DYNAMIC_DISPATCH(MatrixMedianLine)(c, in, redMinusGreen, blueMinusGreen, out, width);
}

void matrixFourPortLine(const ColourMatrix& c, const ColourPlanes& in, const MatrixOutput& out,
                        int32_t width) {
    HWY_DYNAMIC_DISPATCH(MatrixFourPortLine)(c, in, out, width);
}

}  // namespace rawmill
#endif
