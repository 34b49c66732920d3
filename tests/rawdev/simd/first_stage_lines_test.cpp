// The vector forms of the white balance and the VHDiff measure against their plain forms, on every
// CPU target this machine supports: widths around the vector sizes, samples in their usual range
// and anywhere in 32 bits, with and without the exposure table.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "rawdev/simd_targets.h"
#include "stages/vhdiff_stage.h"
#include "stages/white_balance_stage.h"

namespace rawmill {
namespace {

// 7 and 8, 17 = 16 + 1 and 33 = 32 + 1 make a vector loop end with a full step, a single leftover
// sample or nearly a whole step left over.
constexpr int32_t kWidths[] = {1, 2, 3, 4, 5, 7, 8, 17, 33, 3152};

// Both ends are inclusive, and low must not exceed high, as the standard distribution requires.
struct Range {
    int32_t low;
    int32_t high;
};

std::vector<int32_t> randomLine(std::mt19937& random, int32_t width, Range range) {
    std::uniform_int_distribution<int32_t> value(range.low, range.high);
    std::vector<int32_t> line(static_cast<size_t>(width));
    for (int32_t& v : line) {
        v = value(random);
    }
    return line;
}

TEST(FirstStageLinesTest, WhiteBalanceMatchesThePlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        // Seeded inside the lambda, so every target is given the same samples and gains.
        std::mt19937 random(5);
        std::vector<int32_t> table(kExposureTableSize);
        // The table must be filled before the loops; all cases that use one then share it
        // read-only.
        buildExposureTable(13, table.data());
        // Sample and gain ranges are paired: usual samples with gains of either sign, then both
        // anywhere in int32.
        const struct {
            Range sample;
            Range gain;
        } rounds[] = {{{0, 65535}, {-70000, 70000}},
                      {{INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MAX}}};
        for (const int32_t width : kWidths) {
            for (const auto& round : rounds) {
                const std::vector<int32_t> source = randomLine(random, width, round.sample);
                // A line of width 2 supplies the two gains of the call.
                const std::vector<int32_t> gains = randomLine(random, 2, round.gain);
                // A null pointer selects the run without the exposure table. The casts give both
                // list elements one type, which the loop needs to deduce the list.
                for (const int32_t* exposure : {static_cast<const int32_t*>(nullptr),
                                                static_cast<const int32_t*>(table.data())}) {
                    // One sentinel past the line shows a write beyond it.
                    std::vector<int32_t> fast(static_cast<size_t>(width) + 1, -9);
                    // The plain line has the extra element too, so the vectors are equally long
                    // and the comparison covers the sentinel along with the pixels.
                    std::vector<int32_t> plain(static_cast<size_t>(width) + 1, -9);
                    whiteBalanceLine(source.data(), width, gains[0], gains[1], exposure,
                                     fast.data());
                    whiteBalanceLineReference(source.data(), width, gains[0], gains[1], exposure,
                                              plain.data());
                    ASSERT_EQ(fast, plain) << "width " << width << ", low " << round.sample.low
                                           << ", table " << (exposure != nullptr);
                }
            }
        }
    });
}

TEST(FirstStageLinesTest, VHDiffMatchesThePlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        std::mt19937 random(6);
        for (const int32_t width : kWidths) {
            // The first range is lopsided, from -2097152 to 4095; the second lets the arithmetic
            // meet any int32.
            for (const Range range : {Range{-(1 << 21), 4095}, Range{INT32_MIN, INT32_MAX}}) {
                std::vector<int32_t> lines[5];
                for (auto& line : lines) {
                    line = randomLine(random, width, range);
                }
                // The pointers are taken after all five lines are filled, because filling assigns
                // new vectors. Nothing resizes them while the two forms read the rows.
                const int32_t* rows[5] = {lines[0].data(), lines[1].data(), lines[2].data(),
                                          lines[3].data(), lines[4].data()};
                std::vector<int32_t> fast(static_cast<size_t>(width) + 1, -9);
                std::vector<int32_t> plain(static_cast<size_t>(width) + 1, -9);
                vhDiffLine(rows, width, fast.data());
                vhDiffLineReference(rows, width, plain.data());
                // The low bound in the message tells which of the two ranges failed.
                ASSERT_EQ(fast, plain) << "width " << width << ", low " << range.low;
            }
        }
    });
}

}  // namespace
}  // namespace rawmill
