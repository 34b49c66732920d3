#pragma once

#include <array>
#include <cstdint>

#include "input/huffman_tables.h"

namespace rawmill {

// The plain form of a code table: a binary tree walked one bit at a time, 0 to the left child, 1
// to the right.
class CodeTree {
  public:
    static constexpr int kCapacity = 2560;
    static constexpr int16_t kMissing = -1;

    struct Node {
        int16_t child[2];
        uint8_t value;
        bool leaf;
    };

    // False when the table is malformed (a code outgrows 16 bits) or does not fit the capacity.
    bool build(const HuffmanTable& table);

    static constexpr int root() { return 0; }
    const Node& node(int index) const { return nodes_[index]; }

  private:
    std::array<Node, kCapacity> nodes_{};
    int count_ = 0;
};

// The fast form: one look-up of the next kBits bits settles every code of up to kBits bits and
// every bit pattern that leaves the tree early; longer codes go on walking the tree from the node
// reached after kBits bits. A code's entry also says how many value bits follow the code (the
// code's value masked with the table's value-bit mask), so that a reader can take both at once.
class CodeLookup {
  public:
    static constexpr int kBits = 11;

    enum class Kind : uint8_t { Code, Continue, Invalid };

    struct Entry {
        Kind kind;
        uint8_t length;     // Code: code length; Invalid: the bit at which the walk leaves the tree
        uint8_t value;      // Code: the code's value
        uint8_t valueBits;  // Code: value & valueBitsMask, the bits that follow the code
        uint8_t codeAndValueBits;  // Code: length + valueBits
        uint16_t node;             // Continue: tree node after kBits bits
    };

    void build(const CodeTree& tree, uint8_t valueBitsMask);

    const Entry& operator[](uint32_t bits) const { return entries_[bits]; }

  private:
    std::array<Entry, 1u << kBits> entries_{};
};

}  // namespace rawmill
