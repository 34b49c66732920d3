#pragma once

// 32-bit integer arithmetic of the parameter derivation. Extreme camera records may overflow
// 32 bits; the results then wrap as two's complement instead of being undefined.

#include <cstdint>
#include <limits>

namespace rawmill {

constexpr int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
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

}  // namespace rawmill
