// The vector form of the two-phase demosaic filters against the plain form, on every CPU target
// this machine supports: every filter, ranges starting on either column parity and ending inside
// or at the vector tail, values in the white-balanced range and anywhere in 32 bits.

#include "stages/two_phase_filters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "rawdev/simd_targets.h"

namespace rawmill {
namespace {

std::vector<int32_t> randomLine(std::mt19937& random, int32_t width, int32_t low, int32_t high) {
    std::uniform_int_distribution<int32_t> value(low, high);
    std::vector<int32_t> line(static_cast<size_t>(width));
    for (int32_t& v : line) {
        v = value(random);
    }
    return line;
}

TEST(TwoPhaseFiltersTest, VectorFormMatchesThePlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        std::mt19937 random(23);
        const struct {
            int32_t low;
            int32_t high;
        } ranges[] = {{-(1 << 21), 4095}, {INT32_MIN, INT32_MAX}};
        for (const int32_t width : {4, 5, 7, 12, 37, 3152}) {
            for (const auto& range : ranges) {
                const std::vector<int32_t> line = randomLine(random, width, range.low, range.high);
                for (int f = 0; f < kTwoPhaseFilterCount; ++f) {
                    const auto filter = static_cast<TwoPhaseFilter>(f);
                    for (const int32_t begin : {2, 3}) {
                        for (const int32_t end : {width - 2, width - 3}) {
                            // Columns outside the range must keep what they held.
                            std::vector<int32_t> fast(static_cast<size_t>(width), -7);
                            std::vector<int32_t> plain(static_cast<size_t>(width), -7);
                            twoPhaseColumns(filter, line.data(), begin, end, fast.data());
                            twoPhaseColumnsReference(filter, line.data(), begin, end, plain.data());
                            ASSERT_EQ(fast, plain)
                                << "filter " << f << ", width " << width << ", columns " << begin
                                << ".." << end << ", low " << range.low;
                        }
                    }
                }
            }
        }
    });
}

// The table reads as the formulas of the stages; a tap of the wrong phase or divisor shows here
// even where vector and plain forms agree.
TEST(TwoPhaseFiltersTest, PlainFormFollowsTheTapFormulas) {
    const std::vector<int32_t> o = {100, -37, 58, 1001, -5, 77, 3, 12};
    const int32_t x = 4;  // even column
    const int32_t same = o[2] + 6 * o[4] + o[6];
    const int32_t neighbours = o[3] + o[5];
    const struct {
        TwoPhaseFilter filter;
        int32_t evenColumn;
        int32_t oddColumn;  // column 5
    } cases[] = {
        {TwoPhaseFilter::kHorizontalRed, same / 4, o[4] + o[6]},
        {TwoPhaseFilter::kHorizontalBlue, neighbours, (o[3] + 6 * o[5] + o[7]) / 4},
        {TwoPhaseFilter::kVerticalFirstRed, 2 * o[4] / 4, (o[4] + o[6]) / 4},
        {TwoPhaseFilter::kVerticalFirstBlue, neighbours / 4, 2 * o[5] / 4},
        {TwoPhaseFilter::kSmoothEven, same / 16, 4 * (o[4] + o[6]) / 16},
        {TwoPhaseFilter::kSmoothOdd, 4 * neighbours / 16, (o[3] + 6 * o[5] + o[7]) / 16},
        {TwoPhaseFilter::kSmoothGreen, (o[3] + 2 * o[4] + o[5]) / 2, (o[4] + 2 * o[5] + o[6]) / 2},
        {TwoPhaseFilter::kSpreadEven, 2 * o[4], o[4] + o[6]},
        {TwoPhaseFilter::kSpreadOdd, neighbours, 2 * o[5]},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> out(o.size(), 0);
        twoPhaseColumnsReference(c.filter, o.data(), x, x + 2, out.data());
        EXPECT_EQ(out[4], c.evenColumn) << "filter " << static_cast<int>(c.filter);
        EXPECT_EQ(out[5], c.oddColumn) << "filter " << static_cast<int>(c.filter);
    }
}

}  // namespace
}  // namespace rawmill
