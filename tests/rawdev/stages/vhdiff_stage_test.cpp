#include "stages/vhdiff_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"
#include "stage_test_support.h"
#include "support/line_source.h"

namespace rawmill {
namespace {

using testing::lineAt;
using testing::LineSource;

// Runs the stage over a plane f(line, x) and returns its line 0.
std::vector<int32_t> vhDiffOf(const std::function<int32_t(int32_t, int32_t)>& f, int32_t width) {
    LineSource source(kind::kWhiteBalance, 1, width, testing::plane(f));
    VHDiffStage stage("VHDiff", width, 10);
    EXPECT_EQ(stage.connect(&source), RESULT_OK);
    EXPECT_EQ(stage.prime(0), RESULT_OK);
    return lineAt(stage, 0);
}

// Each direction adds |2c - a - b| over the neighbours two away to the absolute difference of the
// direct neighbours. Two-column stripes at column 2 give |100 - 0 - 0| + |0 - 50| = 150
// horizontally and nothing vertically, hence -150. In the two-line case the + 100 keeps the
// division on positive numbers; otherwise lines -1, 0 and 1 would fall into one stripe, since -1 /
// 2 is 0.
TEST(VHDiffStageTest, MeasuresVerticalAgainstHorizontalVariation) {
    struct Case {
        const char* name;
        std::function<int32_t(int32_t, int32_t)> plane;
        int32_t interior;  // expected at every column 2..width-3
    };
    const std::vector<Case> cases{
        {"flat", [](int32_t, int32_t) { return 1234; }, 0},
        {"horizontal ramp", [](int32_t, int32_t x) { return 100 + 3 * x; }, -6},
        {"vertical ramp", [](int32_t line, int32_t) { return 100 + 5 * line; }, 10},
        {"both ramps", [](int32_t line, int32_t x) { return 7 * line - 2 * x; }, 14 - 4},
        // Single-column alternation is invisible to it (same-colour neighbours agree).
        {"alternating columns", [](int32_t, int32_t x) { return (x & 1) * 50; }, 0},
        {"two-column stripes", [](int32_t, int32_t x) { return ((x / 2) & 1) * 50; }, -150},
        {"two-line stripes", [](int32_t line, int32_t) { return (((line + 100) / 2) & 1) * 50; },
         150},
    };
    const int32_t width = 10;
    for (const Case& c : cases) {
        const std::vector<int32_t> out = vhDiffOf(c.plane, width);
        ASSERT_EQ(out.size(), static_cast<size_t>(width));
        for (int32_t x = 0; x < width; ++x) {
            const bool edge = x < 2 || x >= width - 2;
            EXPECT_EQ(out[static_cast<size_t>(x)], edge ? 0 : c.interior)
                << c.name << " column " << x;
        }
    }
}

// Rows are identical, so the vertical part is 0 and the result is the negated horizontal part: -16
// at column 2 and -44 at column 9.
TEST(VHDiffStageTest, ParabolaGivesAColumnDependentMeasure) {
    // Along a row x^2: |2x^2 - (x-2)^2 - (x+2)^2| = 8 and |(x-1)^2 - (x+1)^2| = 4x.
    const std::vector<int32_t> out = vhDiffOf([](int32_t, int32_t x) { return x * x; }, 12);
    for (int32_t x = 2; x < 10; ++x) {
        EXPECT_EQ(out[static_cast<size_t>(x)], -(8 + 4 * x)) << "column " << x;
    }
}

// Two columns at each end are set to 0, so a line of up to 4 samples has no interior. The extra
// element holding 55 shows whether the edge handling writes beyond the width.
TEST(VHDiffStageTest, NarrowLinesAreAllEdge) {
    for (int32_t width = 1; width <= 4; ++width) {
        std::vector<int32_t> rowData(static_cast<size_t>(width), 9);
        const int32_t* rows[5] = {rowData.data(), rowData.data(), rowData.data(), rowData.data(),
                                  rowData.data()};
        std::vector<int32_t> out(static_cast<size_t>(width) + 1, 55);
        vhDiffLine(rows, width, out.data());
        for (int32_t x = 0; x < width; ++x) {
            EXPECT_EQ(out[static_cast<size_t>(x)], 0);
        }
        EXPECT_EQ(out.back(), 55) << "wrote past a line of " << width;
    }
}

TEST(VHDiffStageTest, MissingInputIsReportedNotDereferenced) {
    VHDiffStage stage("VHDiff", 8, 10);
    EXPECT_EQ(stage.kind(), kind::kVHDiff);
    EXPECT_EQ(stage.prime(0), RESULT_MISSING);
}

}  // namespace
}  // namespace rawmill
