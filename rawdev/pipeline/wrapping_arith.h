#pragma once

// The 32-bit integer arithmetic of the parameter derivation and the stages. Extreme records and
// samples may overflow 32 bits; sums and products then wrap as two's complement instead of being
// undefined. Clamping, sign extension and the table builders' conversion from double live here
// too, so each of these ideas has one form.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace rawmill {

constexpr int16_t wrap16(int64_t v) noexcept {
    return static_cast<int16_t>(v);
}

constexpr int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// |v|; the most negative value stays itself.
constexpr int32_t wrapMagnitude(int32_t v) {
    return v < 0 ? wrapSub(0, v) : v;
}

// Division truncating toward zero; the one overflowing quotient wraps. The divisor must not be 0.
constexpr int32_t wrapDiv(int32_t a, int32_t b) {
    if (b == -1) {
        return wrapSub(0, a);
    }
    return a / b;
}

// Linear interpolation between a and b with the weight of a = c / (c + d), in 1/4096 steps.
// Terms that could overflow are divided before they are multiplied.
constexpr int32_t blend4096(int32_t a, int32_t b, int32_t c, int32_t d) {
    constexpr int32_t kLarge = 262144;
    if (wrapAdd(c, d) == 0) {
        c = 1;
        d = 1;
    } else if (c > kLarge) {
        c >>= 2;
        d >>= 2;
        if (wrapAdd(c, d) == 0) {  // the shift can cancel a non-zero sum; weigh evenly then
            c = 1;
            d = 1;
        }
    }
    const int32_t w = wrapDiv(wrapMul(4096, c), wrapAdd(c, d));
    const int32_t rest = wrapSub(4096, w);
    if (a < kLarge && b < kLarge) {
        return wrapAdd(wrapMul(a, w), wrapMul(b, rest)) / 4096;
    }
    const int32_t aTerm = a >= kLarge ? wrapMul(a / 4096, w) : wrapMul(a, w) / 4096;
    const int32_t bTerm = b >= kLarge ? wrapMul(b / 4096, rest) : wrapMul(b, rest) / 4096;
    return wrapAdd(aTerm, bTerm);
}

// v limited to lo..hi (lo <= hi).
constexpr int32_t clampInt(int32_t v, int32_t lo, int32_t hi) noexcept {
    return std::min(std::max(v, lo), hi);
}

// Truncation toward zero of a table value; values beyond int32 are clamped first, NaN gives 0.
inline int32_t truncToInt32(double v) noexcept {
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
constexpr int32_t signExtend(int32_t v, int bits) noexcept {
    const uint32_t m = 1u << (bits - 1);
    const uint32_t x = static_cast<uint32_t>(v) & ((m << 1) - 1u);
    return static_cast<int32_t>((x ^ m) - m);
}

}  // namespace rawmill
