#pragma once

#include <cstdint>

namespace sharpline {

// numerator / 2 to the nearest integer, a half going to the even neighbour.
constexpr std::int64_t halveToEven(std::int64_t numerator) {
    std::int64_t q = numerator / 2;
    if (numerator % 2 != 0) {
        // Exactly half-way between q and its neighbour away from zero: keep the even one.
        const std::int64_t other = numerator < 0 ? q - 1 : q + 1;
        q = (q % 2 == 0) ? q : other;
    }
    return q;
}

// numerator / 4 to the nearest integer, a half going to the even neighbour.
constexpr std::int64_t quarterToEven(std::int64_t numerator) {
    std::int64_t q = numerator / 4;
    std::int64_t r = numerator % 4;
    if (r < 0) {
        r += 4;
        q -= 1;
    }
    if (r == 3 || (r == 2 && q % 2 != 0)) {
        q += 1;
    }
    return q;
}

}  // namespace sharpline
