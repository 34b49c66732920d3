// The vector forms of the aperture threshold map against their plain forms, on every CPU target
// this machine supports, over random lines that include wrapping sums, luminance beyond the level
// table and the table's last entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "rawdev/simd_targets.h"
#include "stages/bcapc_stage.h"

namespace rawmill {
namespace {

constexpr int kWidths[] = {1, 2, 3, 4, 5, 6, 19, 3152};

// Every third round takes values anywhere in 32 bits, the others the usual range.
std::vector<int32_t> randomLine(std::mt19937& random, int width, int round, int32_t lo,
                                int32_t hi) {
    std::uniform_int_distribution<int32_t> usual(lo, hi);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::vector<int32_t> out(static_cast<size_t>(width));
    for (int32_t& v : out) {
        v = round % 3 == 2 ? any(random) : usual(random);
    }
    return out;
}

TEST(BCApcLinesTest, DetailLinesMatchPlainFormsOnEveryTarget) {
    testing::forEachSimdTarget([] {
        std::mt19937 random(47);
        for (const int width : kWidths) {
            for (int round = 0; round < 6; ++round) {
                std::vector<int32_t> rows[7];
                for (auto& row : rows) {
                    row = randomLine(random, width, round, -70000, 70000);
                }
                const int32_t* const h[7] = {rows[0].data(), rows[1].data(), rows[2].data(),
                                             rows[3].data(), rows[4].data(), rows[5].data(),
                                             rows[6].data()};
                std::vector<int32_t> fast(static_cast<size_t>(width), -7), plain = fast;
                bcapcVerticalLine(h, fast.data(), width);
                bcapcVerticalLineReference(h, plain.data(), width);
                ASSERT_EQ(fast, plain) << "vertical, width " << width << " round " << round;

                const std::vector<int32_t> p = randomLine(random, width, round, -70000, 70000);
                std::fill(fast.begin(), fast.end(), -7);
                std::fill(plain.begin(), plain.end(), -7);
                bcapcHorizontalLine(p.data(), fast.data(), width);
                bcapcHorizontalLineReference(p.data(), plain.data(), width);
                ASSERT_EQ(fast, plain) << "horizontal, width " << width << " round " << round;
            }
        }
    });
}

TEST(BCApcLinesTest, ThresholdLineMatchesPlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        std::mt19937 random(53);
        std::uniform_int_distribution<int32_t> word(-32768, 32767);
        std::uniform_int_distribution<int32_t> levelLimit(-5, kApertureLevelEntries + 5);
        for (const int width : kWidths) {
            for (int round = 0; round < 6; ++round) {
                auto luma = randomLine(random, width, round, -5000, 80000);
                // Some pixels on the last level, whose entry is fetched apart.
                for (size_t x = 0; x < luma.size(); x += 4) {
                    luma[x] = 64 * (kApertureLevelEntries - 1) + 17;
                }
                // Round 0 keeps detail and levels tiny: the mean then often meets the limit,
                // where rounding toward zero and rounding down part.
                const bool tiny = round == 0;
                const auto detail =
                    randomLine(random, width, round, tiny ? -4 : -3000, tiny ? 4 : 3000);
                std::uniform_int_distribution<int32_t> entry(tiny ? -16 : -32768,
                                                             tiny ? 16 : 32767);
                std::vector<int16_t> table(kApertureLevelEntries);
                for (int16_t& t : table) {
                    t = static_cast<int16_t>(entry(random));
                }
                // Small factors make both outcomes of the reduction common; any word is allowed.
                const bool small = round < 3;
                const ThresholdLimits limits{tiny ? kApertureLevelEntries : levelLimit(random),
                                             small ? round + 1 : word(random),
                                             small ? 5 : word(random)};
                std::vector<int32_t> fast(static_cast<size_t>(width), -7), plain = fast;
                bcapcThresholdLine(luma.data(), detail.data(), table.data(), limits, fast.data(),
                                   width);
                bcapcThresholdLineReference(luma.data(), detail.data(), table.data(), limits,
                                            plain.data(), width);
                ASSERT_EQ(fast, plain) << "width " << width << " round " << round;
            }
        }
    });
}

}  // namespace
}  // namespace rawmill
