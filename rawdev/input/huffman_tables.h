#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rawmill {

// A code table: the number of codes of each length 1..16, then the code values in order of
// increasing code length.
struct HuffmanTable {
    std::span<const uint8_t, 16> counts;
    std::span<const uint8_t> values;
};

// Each table set codes a block of 64 differences: the first table gives the bit count of the
// first difference, the second a run (high nibble) and bit count (low nibble) for the other 63.
struct HuffmanTableSet {
    HuffmanTable first;
    HuffmanTable second;
};

inline constexpr int kHuffmanMaxCodeLength = 16;
// The number of value bits that follow a code: its whole value in the first table, the low nibble
// in the second.
inline constexpr uint8_t kFirstValueBitsMask = 0xFF;
inline constexpr uint8_t kSecondValueBitsMask = 0x0F;
inline constexpr uint8_t kEndOfBlock = 0x00;
inline constexpr uint8_t kSixteenZeros = 0xF0;

// Selector 0 is set A, 1 set B, anything else set C (value 0 of the decoder-table record).
const HuffmanTableSet& huffmanTableSet(uint32_t selector);

struct HuffmanCode {
    uint32_t code;   // right-aligned, `length` bits, most significant bit sent first
    uint8_t length;  // 1..16
    uint8_t value;
};

// The codes of `table` in table order: the first code is 0 and each next code is the previous one
// plus one, shifted left by the increase in length. False when the counts do not match the values
// or a code outgrows its length.
bool assignCodes(const HuffmanTable& table, std::vector<HuffmanCode>& codes);

}  // namespace rawmill
