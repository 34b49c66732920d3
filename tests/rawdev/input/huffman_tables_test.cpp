#include "input/huffman_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace rawmill {
namespace {

// The first table codes a bit count 0..11; the second every run 0..15 with bit counts 1..10, plus
// end of block and sixteen zeros. A mistyped value breaks one of these alphabets.
std::vector<uint8_t> firstAlphabet() {
    std::vector<uint8_t> values(12);
    std::iota(values.begin(), values.end(), 0);
    return values;
}

std::vector<uint8_t> secondAlphabet() {
    std::vector<uint8_t> values = {kEndOfBlock, kSixteenZeros};
    for (int run = 0; run < 16; ++run) {
        for (int bits = 1; bits <= 10; ++bits) {
            values.push_back(static_cast<uint8_t>(run * 16 + bits));
        }
    }
    std::sort(values.begin(), values.end());
    return values;
}

std::vector<uint8_t> sorted(std::span<const uint8_t> values) {
    std::vector<uint8_t> out(values.begin(), values.end());
    std::sort(out.begin(), out.end());
    return out;
}

class HuffmanTableSetTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(HuffmanTableSetTest, TablesHoldTheWholeAlphabetOnce) {
    const HuffmanTableSet& set = huffmanTableSet(GetParam());
    EXPECT_EQ(sorted(set.first.values), firstAlphabet());
    EXPECT_EQ(sorted(set.second.values), secondAlphabet());
}

TEST_P(HuffmanTableSetTest, CodesArePrefixFreeAndCanonical) {
    const HuffmanTableSet& set = huffmanTableSet(GetParam());
    for (const HuffmanTable* table : {&set.first, &set.second}) {
        std::vector<HuffmanCode> codes;
        ASSERT_TRUE(assignCodes(*table, codes));
        ASSERT_EQ(codes.size(), table->values.size());
        for (size_t i = 0; i < codes.size(); ++i) {
            EXPECT_EQ(codes[i].value, table->values[i]);
            ASSERT_GE(codes[i].length, 1);
            ASSERT_LE(codes[i].length, kHuffmanMaxCodeLength);
            EXPECT_LT(codes[i].code, 1u << codes[i].length);
            for (size_t j = 0; j < i; ++j) {
                // An earlier (not longer) code must not be a prefix of a later one.
                const int shift = codes[i].length - codes[j].length;
                ASSERT_GE(shift, 0);
                EXPECT_NE(codes[i].code >> shift, codes[j].code)
                    << "code " << j << " prefixes " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllSets, HuffmanTableSetTest, ::testing::Values(0u, 1u, 2u));

TEST(HuffmanTablesTest, SelectorsAboveOneChooseTheThirdSet) {
    for (uint32_t selector : {2u, 3u, 0xFFFFFFFFu}) {
        EXPECT_EQ(&huffmanTableSet(selector), &huffmanTableSet(2));
    }
    EXPECT_NE(&huffmanTableSet(0), &huffmanTableSet(1));
    EXPECT_NE(&huffmanTableSet(1), &huffmanTableSet(2));
}

TEST(HuffmanTablesTest, CodesFollowTheCountsInSequence) {
    // Two codes of length 2, one of length 3, one of length 5: 00, 01, 100, 10100.
    const std::array<uint8_t, 16> counts = {0, 2, 1, 0, 1};
    const std::array<uint8_t, 4> values = {7, 8, 9, 10};
    std::vector<HuffmanCode> codes;
    ASSERT_TRUE(assignCodes({counts, values}, codes));
    ASSERT_EQ(codes.size(), 4u);
    const uint32_t expectedCode[4] = {0b00, 0b01, 0b100, 0b10100};
    const uint8_t expectedLength[4] = {2, 2, 3, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(codes[i].code, expectedCode[i]);
        EXPECT_EQ(codes[i].length, expectedLength[i]);
        EXPECT_EQ(codes[i].value, values[i]);
    }
}

TEST(HuffmanTablesTest, MalformedTablesAreRefused) {
    struct Case {
        const char* name;
        std::array<uint8_t, 16> counts;
        size_t valueCount;
    };
    const Case cases[] = {
        {"three codes of length one", {3}, 3},
        {"counts ask for more values than given", {0, 2}, 1},
        {"values left over", {0, 1}, 2},
        // One code of each length 1..15 leaves room for two codes of 16 bits, not three.
        {"a code longer than 16 bits", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3}, 18},
    };
    const std::vector<uint8_t> values(32, 1);
    for (const Case& c : cases) {
        std::vector<HuffmanCode> codes;
        EXPECT_FALSE(assignCodes({c.counts, std::span(values.data(), c.valueCount)}, codes))
            << c.name;
    }
    // The same shape with two codes of 16 bits is still a valid table.
    const std::array<uint8_t, 16> full = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    std::vector<HuffmanCode> codes;
    ASSERT_TRUE(assignCodes({full, std::span(values.data(), 17)}, codes));
    EXPECT_EQ(codes.back().code, 0xFFFFu);
}

}  // namespace
}  // namespace rawmill
