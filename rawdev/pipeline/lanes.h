#pragma once

// Four int32 lanes in the compiler's portable vector type, for the hottest per-pixel kernels: the
// normal build's optimisation level leaves plain loops of unknown length scalar. Every helper
// has a scalar overload, so one template body serves the vector loop and its scalar tail and
// both give the same bits. Arithmetic that may leave the int32 range goes through the unsigned
// type and wraps.

#include <cstdint>
#include <cstring>

#include "pipeline/wrapping_arith.h"

namespace rawmill::lanes {

using Lanes = int32_t __attribute__((vector_size(16)));
using UnsignedLanes = uint32_t __attribute__((vector_size(16)));

// The scalar forms are the library's own; the lane forms below overload them.
using rawmill::wrapAdd;
using rawmill::wrapMul;
using rawmill::wrapSub;
inline constexpr int32_t kCount = 4;

template <typename V>
inline V load(const int32_t* p);
template <>
inline int32_t load<int32_t>(const int32_t* p) {
    return *p;
}
template <>
inline Lanes load<Lanes>(const int32_t* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(int32_t* p, int32_t v) {
    *p = v;
}
inline void store(int32_t* p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}

inline int32_t lowest(int32_t a, int32_t b) {
    return a < b ? a : b;
}
inline int32_t highest(int32_t a, int32_t b) {
    return a < b ? b : a;
}
inline Lanes lowest(Lanes a, Lanes b) {
    return a < b ? a : b;
}
inline Lanes highest(Lanes a, Lanes b) {
    return a < b ? b : a;
}

template <typename V>
inline V clampTo(V v, int32_t low, int32_t high) {
    return lowest(highest(v, V{} + low), V{} + high);
}

inline Lanes wrapMul(Lanes a, Lanes b) {
    return reinterpret_cast<Lanes>(reinterpret_cast<UnsignedLanes>(a) *
                                   reinterpret_cast<UnsignedLanes>(b));
}

inline Lanes wrapAdd(Lanes a, Lanes b) {
    return reinterpret_cast<Lanes>(reinterpret_cast<UnsignedLanes>(a) +
                                   reinterpret_cast<UnsignedLanes>(b));
}

inline Lanes wrapSub(Lanes a, Lanes b) {
    return reinterpret_cast<Lanes>(reinterpret_cast<UnsignedLanes>(a) -
                                   reinterpret_cast<UnsignedLanes>(b));
}

// |v|; |INT32_MIN| wraps to itself.
inline int32_t magnitude(int32_t v) {
    return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
}
inline Lanes magnitude(Lanes v) {
    const UnsignedLanes u = reinterpret_cast<UnsignedLanes>(v);
    return reinterpret_cast<Lanes>(v < 0 ? UnsignedLanes{} - u : u);
}

// All ones in the even columns: of x..x+3 for lanes (x even), of x alone for one column.
inline Lanes evenColumns(Lanes, int32_t) {
    return Lanes{-1, 0, -1, 0};
}
inline int32_t evenColumns(int32_t, int32_t x) {
    return (x & 1) != 0 ? 0 : -1;
}

// Runs body(V{}, x) over the columns of [0, end): four at a time, then one by one.
template <typename Body>
inline void forColumns(int32_t end, Body body) {
    int32_t x = 0;
    for (; x + kCount <= end; x += kCount) {
        body(Lanes{}, x);
    }
    for (; x < end; ++x) {
        body(int32_t{}, x);
    }
}

}  // namespace rawmill::lanes
