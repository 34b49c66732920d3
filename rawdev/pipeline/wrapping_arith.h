#pragma once

// Two's-complement 32-bit arithmetic for the few stage formulas whose products can leave the
// int32 range on extreme parameter blocks: they wrap as the fixed-width hardware form does,
// without undefined behaviour.

#include <cstdint>

namespace rawmill {

inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// |a| with |INT32_MIN| wrapping to itself.
inline int32_t wrapAbs(int32_t a) {
    return a < 0 ? wrapSub(0, a) : a;
}

}  // namespace rawmill
