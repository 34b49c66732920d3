#pragma once
// Integer helpers of the colour and detail stages, beside the wrapping 32-bit operations they
// share with the parameter derivation: clipping, sign extension and the table-building
// conversion from double.

#include <cmath>
#include <cstdint>
#include <limits>

#include "pipeline/fixed_arith.h"

namespace rawmill {

inline int32_t clampInt(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Truncation toward zero of a table value; values beyond int32 are clamped first, NaN gives 0.
inline int32_t truncToInt32(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

// Two's-complement sign extension of the low `bits` bits.
inline int32_t signExtend(int32_t v, int bits) {
    const uint32_t m = 1u << (bits - 1);
    const uint32_t x = static_cast<uint32_t>(v) & ((m << 1) - 1u);
    return static_cast<int32_t>((x ^ m) - m);
}

}  // namespace rawmill
