#pragma once
// Fixed-width integer helpers for the colour and detail stages.
//
// The stages work on signed 32-bit samples. Where an extreme parameter block could push a sum or
// product beyond that range, the result wraps as a 32-bit register would, without undefined
// behaviour: the operation runs on unsigned values and the bits are read back as signed.

#include <cmath>
#include <cstdint>
#include <limits>

namespace rawmill {

inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline int32_t wrapNeg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// Truncating division; the one quotient that does not fit (INT32_MIN / -1) wraps. d must not be 0.
inline int32_t truncDiv(int32_t a, int32_t d) {
    return d == -1 ? wrapNeg(a) : a / d;
}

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
