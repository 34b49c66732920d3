// Look-ups in 16-bit tables for the vector kernels. Gathers fetch 32-bit words, so entry n is
// read as the low half of the word at n; the last entry is the high half of the word one entry
// earlier, so that no read leaves the table. Included once per CPU target.

// Per-target include guard, as Highway's own -inl headers do.
#if defined(RAWMILL_SIMD_TABLE_GATHER_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef RAWMILL_SIMD_TABLE_GATHER_INL_H_
#undef RAWMILL_SIMD_TABLE_GATHER_INL_H_
#else
#define RAWMILL_SIMD_TABLE_GATHER_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace rawmill {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The raw 32-bit word holding entry n (0 <= n < entries, entries >= 2) in its low half, or, for
// the last entry, in its high half; `isLast` tells which.
template <class D>
HWY_INLINE hn::Vec<D> gatherWord16(D d, const void* table, int32_t entries, hn::Vec<D> n,
                                   hn::Mask<D>& isLast) {
    isLast = hn::Eq(n, hn::Set(d, entries - 1));
    const auto word = hn::Min(n, hn::Set(d, entries - 2));
    return hn::GatherOffset(d, static_cast<const int32_t*>(table), hn::Add(word, word));
}

// table[n] of a uint16_t table, zero-extended.
template <class D>
HWY_INLINE hn::Vec<D> gatherUnsigned16(D d, const uint16_t* table, int32_t entries, hn::Vec<D> n) {
    hn::Mask<D> isLast;
    const auto word = gatherWord16(d, table, entries, n, isLast);
    // Little-endian: the low half for entry n, the high half for the last entry.
    const auto low = hn::And(word, hn::Set(d, 0xFFFF));
    const auto high =
        hn::BitCast(d, hn::ShiftRight<16>(hn::BitCast(hn::RebindToUnsigned<D>(), word)));
    return hn::IfThenElse(isLast, high, low);
}

// table[n] of an int16_t table, sign-extended.
template <class D>
HWY_INLINE hn::Vec<D> gatherSigned16(D d, const int16_t* table, int32_t entries, hn::Vec<D> n) {
    hn::Mask<D> isLast;
    const auto word = gatherWord16(d, table, entries, n, isLast);
    return hn::IfThenElse(isLast, hn::ShiftRight<16>(word),
                          hn::ShiftRight<16>(hn::ShiftLeft<16>(word)));
}

}  // namespace HWY_NAMESPACE
}  // namespace rawmill
HWY_AFTER_NAMESPACE();

#endif
