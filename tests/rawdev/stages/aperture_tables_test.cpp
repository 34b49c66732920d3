/*
 * Checks the arithmetic of two table builders, the line function that looks details up in a coring
 * table, and a clamping double-to-int conversion. Most expected values are computed from the same
 * integer formulas the tables should follow, so truncation, flooring and 16-bit wrapping are
 * pinned exactly. The coring tests first fix the contents of a table built from a block of words,
 * then use a simple ramp table to show which entry a detail selects. The last coring test compares
 * the fast line function bit for bit with the plain reference on the available SIMD targets.
 */
#include "stages/aperture_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "rawdev/simd_targets.h"

namespace rawmill {
namespace {

using Block = std::array<int16_t, kCoringBlockWords>;

// Sizes the table to kCoringEntries before the build, because the builder gets only a bare pointer
// and no length.
std::vector<int16_t> coringTable(const Block& block) {
    std::vector<int16_t> table(kCoringEntries);
    buildCoringTable(block.data(), table.data());
    return table;
}

// A table with distinct entries, so that every index is told apart.
std::vector<int16_t> rampTable() {
    std::vector<int16_t> table(kCoringEntries);
    for (int i = 0; i < kCoringEntries; ++i) {
        // The + 3 keeps entry 0 nonzero, so a wrong sign still shows when the index is limited to
        // 0. The largest entry is 16383 / 2 + 3 = 8194, which fits in 16 bits.
        table[i] = static_cast<int16_t>(i / 2 + 3);
    }
    return table;
}

// Runs coreLine on a line of width 1. The addresses of the scalars stand in for the line pointers,
// so a single detail can be checked by itself.
int32_t coreOne(int32_t v, int32_t map, const std::vector<int16_t>& table, int32_t strength,
                int32_t divisor) {
    int32_t out = 0;
    coreLine(&v, &map, &out, 1, table.data(), strength, divisor);
    return out;
}

// A knee lies at 32 times its word, and a segment starts from 32 times its level word rather than
// from where the previous segment ended. Entry 31 is 62 / 4 = 15, entry 32 is 320 / 4 = 80, entry
// 95 is (320 + 630) / 4 = 237, and entry 96 drops to 640 / 4 = 160.
TEST(CoringTableTest, SegmentsFollowKneesAndSlopes) {
    // b2 = 1 (first knee at 32), b5 = 3 (second knee at 96).
    const Block block{0, 8, 1, 40, 10, 3, 4096, 20};
    const auto t = coringTable(block);
    for (int i : {0, 1, 7, 31}) {
        EXPECT_EQ(t[i], (2 * 8 * i / 8) / 4) << i;
    }
    for (int i : {32, 33, 50, 95}) {
        EXPECT_EQ(t[i], (32 * 10 + (2 * 40 * (i - 32)) / 8) / 4) << i;
    }
    // The cast matters at the last entry: 640 + 2 * 16287 = 33214 wraps to -32322, and a quarter
    // of that is -8080.
    for (int i : {96, 97, 1000, 16383}) {
        EXPECT_EQ(t[i], static_cast<int16_t>(32 * 20 + (2 * 4096 * (i - 96)) / 4096) / 4) << i;
    }
}

TEST(CoringTableTest, EmptyFirstSegmentStartsSecondAtZero) {
    // With b2 = 0 the slope word 100 must leave no trace. Entry 0 is 96 / 4 = 24 and entry 63 is
    // (96 + 378) / 4 = 118; the third segment starts at 64 with zero level and slope.
    const Block block{0, 100, 0, 24, 3, 2, 0, 0};
    const auto t = coringTable(block);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(t[i], static_cast<int16_t>(32 * 3 + (2 * 24 * i) / 8) / 4) << i;
    }
    EXPECT_EQ(t[64], 0);
}

TEST(CoringTableTest, LevelsWrapAsSixteenBitBeforeTheQuarter) {
    // 32 * 2000 = 64000 reads back as -1536; a quarter of that is -384, not 16000.
    const Block block{0, 0, 0, 0, 2000, 1, 0, 0};
    const auto t = coringTable(block);
    EXPECT_EQ(t[0], -384);
    // The third segment's slope divides by 4096 before wrapping: 2*b6*(i-m)/4096.
    const Block steep{0, 0, 0, 0, 0, 0, 32767, 0};
    const auto s = coringTable(steep);
    EXPECT_EQ(s[1], (2 * 32767 / 4096) / 4);
    // The product 65534 * 16383 still fits in 32 bits. Divided by 4096 it is 262120, which wraps
    // to -24, and a quarter of that is -6.
    EXPECT_EQ(s[16383], static_cast<int16_t>(2 * 32767 * 16383 / 4096) / 4);
}

TEST(CoringTableTest, NegativeQuartersTruncateTowardZero) {
    const Block block{0, -3, 1, 0, 0, 1, 0, 0};
    const auto t = coringTable(block);
    // (2 * -3 * 5) / 8 = -3; -3 / 4 = 0 (an arithmetic shift would give -1).
    EXPECT_EQ(t[5], 0);
    // (2 * -3 * 11) / 8 = -8; -8 / 4 = -2.
    EXPECT_EQ(t[11], -2);
}

// The index is |v / divisor| less strength * map / 8, limited to 0..16383, and the sign of the
// divided detail is put back on the entry. A detail that divides to 0 counts as non-negative, so
// it gets +table[0].
TEST(CoreLineTest, ThresholdReducesMagnitudeAndKeepsSign) {
    const auto table = rampTable();
    struct Case {
        int32_t v, map, strength, divisor, expected;
    };
    const Case cases[] = {
        {100, 0, 0, 1, table[100]},        // no threshold: T[|v|]
        {-100, 0, 0, 1, -table[100]},      // the sign of the detail
        {100, 16, 4, 1, table[92]},        // threshold 4 * 16 / 8 = 8
        {-100, 16, 4, 1, -table[92]},      //
        {5, 16, 4, 1, table[0]},           // threshold above |v|
        {-5, 16, 4, 1, -table[0]},         //
        {20000, 0, 0, 1, table[16383]},    // beyond the table
        {-20000, 0, 0, 1, -table[16383]},  //
        {-16384, 8, 1, 1, -table[16383]},  // 16384 - 1 indexes the last entry
        {-7, 0, 0, 4, -table[1]},          // -7 / 4 = -1 (toward zero)
        {7, 0, 0, 4, table[1]},            //
        {-3, 0, 0, 4, table[0]},           // -3 / 4 = 0: the non-negative branch
        {100, -16, 4, 1, table[108]},      // a negative threshold raises the index
        {100, 7, 1, 1, table[100]},        // 7 / 8 truncates to 0
        {std::numeric_limits<int32_t>::min() + 1, 0, 0, 1, -table[16383]},
        {std::numeric_limits<int32_t>::max(), 0, 0, 1, table[16383]},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coreOne(c.v, c.map, table, c.strength, c.divisor), c.expected)
            << "v=" << c.v << " map=" << c.map << " strength=" << c.strength;
    }
}

TEST(CoreLineTest, WorksInPlaceOverALine) {
    const auto table = rampTable();
    std::vector<int32_t> line{-40, 0, 40, 3, -3};
    const std::vector<int32_t> map(line.size(), 8);
    // Input and output are the same array, so a column must be read before it is overwritten. The
    // threshold is 2 * 8 / 8 = 2, which turns 40 into index 38 and 3 into index 1, while 0 is
    // limited to index 0.
    coreLine(line.data(), map.data(), line.data(), static_cast<int>(line.size()), table.data(), 2,
             1);
    EXPECT_EQ(line, (std::vector<int32_t>{-table[38], table[0], table[38], table[1], -table[1]}));
}

TEST(CoreLineTest, FastFormMatchesThePlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        // Seeding inside the lambda gives each run of it the same data, so a failure on one target
        // can be compared with the others.
        std::mt19937 random(41);
        std::uniform_int_distribution<int32_t> any(std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max());
        std::uniform_int_distribution<int32_t> detail(-70000, 70000);
        std::uniform_int_distribution<int32_t> level(-300, 300);
        std::uniform_int_distribution<int32_t> word(-32768, 32767);
        // Not a whole number of vectors: the tail runs one column at a time.
        const int width = 4093;
        // Twelve rounds pair each remainder of 3, which selects the sample ranges, with each
        // remainder of 4, which selects the first knee and the table.
        for (int round = 0; round < 12; ++round) {
            Block block;
            for (int16_t& b : block) {
                b = static_cast<int16_t>(word(random));
            }
            block[2] = static_cast<int16_t>(round % 4);  // keep some rounds' first knees short
            auto table = coringTable(block);
            if (round % 4 == 3) {
                // Every entry distinct, so a neighbouring entry read by mistake shows.
                for (int i = 0; i < kCoringEntries; ++i) {
                    // The values run from -20000 to 3 * 16383 - 20000 = 29149, so the cast to 16
                    // bits does not wrap.
                    table[i] = static_cast<int16_t>(3 * i - 20000);
                }
            }
            std::vector<int32_t> in(width), map(width);
            for (int x = 0; x < width; ++x) {
                // Details span the whole int32 range in rounds 0, 3, 6 and 9, and the map does so
                // in rounds 1, 4, 7 and 10; the remaining rounds keep both moderate.
                in[x] = round % 3 == 0 ? any(random) : detail(random);
                map[x] = round % 3 == 1 ? any(random) : level(random);
            }
            // The limits of the table from both signs, and the most negative detail.
            const int32_t edges[] = {std::numeric_limits<int32_t>::min(),
                                     -16384,
                                     -16385,
                                     16384,
                                     16383,
                                     -16383,
                                     16382,
                                     -16382};
            // The edge values go to both ends of the line, so that the last columns, which include
            // the scalar tail, meet them as well as the first ones. The zero map removes the
            // threshold, which would otherwise shift the index away from the table limit.
            for (size_t i = 0; i < std::size(edges); ++i) {
                in[i] = edges[i];
                in[width - 1 - i] = edges[i];
                map[i] = map[width - 1 - i] = 0;
            }
            for (int32_t divisor : {1, 4}) {
                for (int32_t strength : {0, 8, -3, static_cast<int32_t>(block[0])}) {
                    std::vector<int32_t> fast(width), plain(width);
                    coreLine(in.data(), map.data(), fast.data(), width, table.data(), strength,
                             divisor);
                    coreLineReference(in.data(), map.data(), plain.data(), width, table.data(),
                                      strength, divisor);
                    ASSERT_EQ(fast, plain)
                        << "round " << round << " divisor " << divisor << " strength " << strength;
                }
            }
        }
    });
}

// Even words are segment start values and odd words are slopes, with knees at 64, 256 and 512. The
// slopes 32, 64, 64 and 128 each amount to one per level, so entry 255 is 2 * (191 + 100) = 582.
TEST(ApertureLevelTableTest, SegmentsAndDoubling) {
    const int16_t t[9] = {10, 32, 100, 64, 200, 64, 300, 128, 0};
    int16_t table[kApertureLevelEntries];
    buildApertureLevelTable(t, table);
    struct Case {
        int i;
        int32_t base;
    };
    const Case cases[] = {{0, 10},    {63, 63 + 10},    {64, 100},  {255, 191 + 100},
                          {256, 200}, {511, 255 + 200}, {512, 300}, {1023, 511 + 300}};
    for (const Case& c : cases) {
        EXPECT_EQ(table[c.i], 2 * c.base) << c.i;
    }
}

// The last word scales the table in 64ths before the doubling. Zero means no scaling rather than
// an empty table, so it must give the same entries as 64.
TEST(ApertureLevelTableTest, StrengthSixtyFourAlsoDoubles) {
    const int16_t plain[9] = {10, 32, 100, 64, 200, 64, 300, 128, 0};
    const int16_t scaled[9] = {10, 32, 100, 64, 200, 64, 300, 128, 64};
    int16_t a[kApertureLevelEntries];
    int16_t b[kApertureLevelEntries];
    buildApertureLevelTable(plain, a);
    buildApertureLevelTable(scaled, b);
    for (int i = 0; i < kApertureLevelEntries; ++i) {
        ASSERT_EQ(a[i], b[i]) << i;
    }
}

TEST(ApertureLevelTableTest, ShiftsRoundTowardMinusInfinity) {
    // i * t1 = -1 >> 5 is -1, where a division would give 0; t8 = 32 halves before doubling.
    const int16_t t[9] = {0, -1, 0, 0, 0, 0, 0, 0, 32};
    int16_t table[kApertureLevelEntries];
    buildApertureLevelTable(t, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], ((-1 * 32) >> 6) * 2);
    EXPECT_EQ(table[1], -2);
}

// A plain cast of a double outside the int32 range is undefined in C++, so the limits have to be
// applied before the conversion.
TEST(TruncToInt32Test, ClampsAndTruncates) {
    EXPECT_EQ(truncToInt32(2.9), 2);
    EXPECT_EQ(truncToInt32(-2.9), -2);
    EXPECT_EQ(truncToInt32(1e12), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(truncToInt32(-1e12), std::numeric_limits<int32_t>::min());
}

}  // namespace
}  // namespace rawmill
