/*
 * Builds a binary tree from a code table, then flattens its top 11 levels into an array indexed by
 * the next 11 bits. CodeTree::build must have returned true before CodeLookup::build walks the
 * tree. Continue entries hold node indices, so they are meaningful only with the tree they were
 * built from.
 */
#include "input/huffman_decoder.h"

#include <vector>

namespace rawmill {

bool CodeTree::build(const HuffmanTable& table) {
    std::vector<HuffmanCode> codes;
    if (!assignCodes(table, codes)) {
        return false;
    }
    nodes_[0] = {{kMissing, kMissing}, 0, false};
    count_ = 1;
    for (const HuffmanCode& code : codes) {
        int at = root();
        for (int bit = code.length - 1; bit >= 0; --bit) {
            if (nodes_[at].leaf) {
                return false;  // a code runs through a shorter one: not a prefix code
            }
            const int side = (code.code >> bit) & 1;
            if (nodes_[at].child[side] == kMissing) {
                if (count_ == kCapacity) {
                    return false;
                }
                nodes_[count_] = {{kMissing, kMissing}, 0, false};
                nodes_[at].child[side] = static_cast<int16_t>(count_++);
            }
            at = nodes_[at].child[side];
        }
        // The end node must be fresh: a leaf here means a duplicate code, a child means this code
        // is the prefix of one already placed.
        if (nodes_[at].leaf || nodes_[at].child[0] != kMissing || nodes_[at].child[1] != kMissing) {
            return false;
        }
        nodes_[at].leaf = true;
        nodes_[at].value = code.value;
    }
    return true;
}

void CodeLookup::build(const CodeTree& tree, uint8_t valueBitsMask) {
    // Each pattern is walked from its top bit, so a 3-bit code fills all 256 entries that begin
    // with it.
    for (uint32_t bits = 0; bits < entries_.size(); ++bits) {
        int at = CodeTree::root();
        Entry entry{Kind::Continue, 0, 0, 0, 0, 0};
        for (int depth = 1; depth <= kBits; ++depth) {
            const int side = (bits >> (kBits - depth)) & 1;
            const int next = tree.node(at).child[side];
            if (next == CodeTree::kMissing) {
                entry = {Kind::Invalid, static_cast<uint8_t>(depth), 0, 0, 0, 0};
                break;
            }
            at = next;
            if (tree.node(at).leaf) {
                const uint8_t value = tree.node(at).value;
                // With mask 0x0F, value 0x35 after a 4-bit code gives 5 value bits and a total of
                // 9.
                const auto valueBits = static_cast<uint8_t>(value & valueBitsMask);
                entry = {Kind::Code,
                         static_cast<uint8_t>(depth),
                         value,
                         valueBits,
                         static_cast<uint8_t>(depth + valueBits),
                         0};
                break;
            }
        }
        if (entry.kind == Kind::Continue) {
            entry.node = static_cast<uint16_t>(at);
        }
        entries_[bits] = entry;
    }
}

}  // namespace rawmill
