/*
 * Checks the median of a window of 5 columns by 3 lines, first as the line function median15 and
 * then inside MedianCrCbStage. Window holds three lines and runs median15 over them, so the line
 * tests only fill rows and compare the result with known values, with the centre line or with
 * median15Reference. The stage tests connect a LineSource to the stage, prime it and in part step
 * it, and then read its output lines by offset and port.
 */
#include "stages/median_crcb_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "pipeline/stage_kinds.h"
#include "rawdev/simd_targets.h"
#include "rawmill/rawmill.h"
#include "stage_test_support.h"
#include "support/line_source.h"

namespace rawmill {
namespace {

using testing::lineAt;
using testing::LineSource;

// Three lines of `width` values.
struct Window {
    std::vector<int32_t> above, centre, below;
    explicit Window(int32_t width, int32_t value = 0)
        : above(static_cast<size_t>(width), value),
          centre(static_cast<size_t>(width), value),
          below(static_cast<size_t>(width), value) {}
    // Index 0 is the line above and 1 the centre; any other value falls through to the line below,
    // so callers keep r within 0 to 2.
    std::vector<int32_t>& row(int r) { return r == 0 ? above : r == 1 ? centre : below; }
    std::vector<int32_t> median() const {
        std::vector<int32_t> out(centre.size() + 1, INT32_MIN + 7);  // sentinel past the line
        median15(above.data(), centre.data(), below.data(), static_cast<int32_t>(centre.size()),
                 out.data());
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and would
        // not compile in a function that returns a vector.
        EXPECT_EQ(out.back(), INT32_MIN + 7) << "wrote past the line";
        out.pop_back();
        return out;
    }
};

// A 5-wide window (output column 2) filled from fifteen values, row by row.
Window windowOf(const std::vector<int32_t>& values) {
    Window w(5);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 5; ++c) {
            // Row r starts at index 5 * r, so index 7 is row 1, column 2: the centre of the
            // window.
            w.row(r)[static_cast<size_t>(c)] = values[static_cast<size_t>(r * 5 + c)];
        }
    }
    return w;
}

TEST(Median15Test, ExamplesInOneWindow) {
    struct Case {
        const char* name;
        std::vector<int32_t> values;  // 15, row by row
        int32_t expected;
    };
    // Fourteen tens and one 500: the eighth value in sorted order is still 10.
    std::vector<int32_t> outlier(15, 10);
    outlier[7] = 500;
    // Indices 2, 7 and 12 become 900. Three high values take sorted places 13 to 15, so the eighth
    // stays 20.
    std::vector<int32_t> verticalLine(15, 20);
    for (int r = 0; r < 3; ++r) {
        verticalLine[static_cast<size_t>(r * 5 + 2)] = 900;
    }
    // Indices 5 to 9, the whole centre line, become 900. Five high values still leave the eighth
    // sorted place to -20.
    std::vector<int32_t> horizontalLine(15, -20);
    for (int c = 0; c < 5; ++c) {
        horizontalLine[static_cast<size_t>(5 + c)] = 900;
    }
    // The two cases of 7 and 9 lie on either side of the majority: one value changed moves the
    // eighth sorted place from 7 to 9. The extremes are seven minima and seven maxima around a
    // single 0, where a comparison done by subtraction would overflow.
    const std::vector<Case> cases{
        {"outlier removed", outlier, 10},
        {"vertical line removed", verticalLine, 20},
        {"horizontal line removed", horizontalLine, -20},
        {"eight of 7, seven of 9", {7, 7, 7, 7, 7, 7, 7, 7, 9, 9, 9, 9, 9, 9, 9}, 7},
        {"seven of 7, eight of 9", {7, 7, 7, 7, 7, 7, 7, 9, 9, 9, 9, 9, 9, 9, 9}, 9},
        {"extremes",
         {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX,
          INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 0},
         0},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        // Every arrangement of the same fifteen values has the same median.
        std::vector<int32_t> values = c.values;
        // The check comes before the shuffle, so the first round tests the arrangement as listed,
        // with its lines intact, and the other 49 test random ones.
        for (int shuffle = 0; shuffle < 50; ++shuffle) {
            // Column 2 is the only one of five with two neighbours on each side, hence the only
            // one that is filtered.
            EXPECT_EQ(windowOf(values).median()[2], c.expected) << c.name;
            std::shuffle(values.begin(), values.end(), random);
        }
    }
}

TEST(Median15Test, EdgeColumnsAndNarrowLinesCopyTheCentre) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> value(-1000, 1000);
    // Widths 1 to 4 have no column with two neighbours on each side, so the whole line must be a
    // copy. Width 5 is the first with a filtered column, column 2, which the condition below
    // leaves out.
    for (const int32_t width : {1, 2, 3, 4, 5, 6, 9}) {
        Window w(width);
        for (int r = 0; r < 3; ++r) {
            for (int32_t& v : w.row(r)) {
                v = value(random);
            }
        }
        const std::vector<int32_t> out = w.median();
        for (int32_t x = 0; x < width; ++x) {
            if (x < 2 || x > width - 3) {
                EXPECT_EQ(out[static_cast<size_t>(x)], w.centre[static_cast<size_t>(x)])
                    << "width " << width << " column " << x;
            }
        }
    }
}

TEST(Median15Test, MatchesTheFullSelectionOnRandomLinesOnEveryTarget) {
    testing::forEachSimdTarget([] {
        // Seeded inside the lambda, so each target gets the same lines.
        std::mt19937 random(2024);
        // Widths around the 256-column runs and the vector widths, and value ranges from heavy
        // ties to the full int32 range.
        for (const int32_t width : {5, 6, 7, 8, 9, 20, 21, 255, 259, 260, 261, 262, 600, 3152}) {
            // Range 2 allows only the five values -2 to 2, so a window of fifteen is sure to hold
            // ties.
            for (const int32_t range : {2, 16, 4096, INT32_MAX}) {
                // The full range needs its own lower bound, since -INT32_MAX is one above
                // INT32_MIN.
                std::uniform_int_distribution<int32_t> value(
                    range == INT32_MAX ? INT32_MIN : -range, range);
                Window w(width);
                for (int r = 0; r < 3; ++r) {
                    for (int32_t& v : w.row(r)) {
                        v = value(random);
                    }
                }
                std::vector<int32_t> reference(static_cast<size_t>(width));
                median15Reference(w.above.data(), w.centre.data(), w.below.data(), width,
                                  reference.data());
                ASSERT_EQ(w.median(), reference) << "width " << width << " range " << range;
            }
        }
    });
}

// Interpolation stand-in: port p of line L holds 1000 * p + L + x, and one outlier per line.
LineSource interpolationStandIn(int32_t width) {
    return LineSource(kind::kInterpolation, 9, width, [](int32_t line, int32_t port, int32_t x) {
        return 1000 * port + line + x + (x == (line & 3) + 2 ? 5000 : 0);
    });
}

TEST(MedianCrCbStageTest, FiltersInterpolationPortsOneAndTwo) {
    const int32_t width = 12;
    LineSource source = interpolationStandIn(width);
    MedianCrCbStage stage("Median CrCb", width, 16, 1);
    EXPECT_EQ(stage.kind(), kind::kMedianCrCb);
    EXPECT_EQ(stage.connect(&source), RESULT_OK);
    EXPECT_EQ(stage.require(2), RESULT_OK);
    ASSERT_EQ(stage.prime(4), RESULT_OK);
    ASSERT_EQ(stage.step(5), RESULT_OK);
    for (int32_t o = -1; o <= 1; ++o) {
        for (int32_t port = 0; port < 2; ++port) {
            // Output port 0 is the median of source port 1, and output port 1 that of source port
            // 2. Offsets -1 to 1, with one line on each side, read source offsets -2 to 2.
            const std::vector<int32_t> above = lineAt(source, o - 1, port + 1);
            const std::vector<int32_t> centre = lineAt(source, o, port + 1);
            const std::vector<int32_t> below = lineAt(source, o + 1, port + 1);
            std::vector<int32_t> expected(static_cast<size_t>(width));
            median15Reference(above.data(), centre.data(), below.data(), width, expected.data());
            EXPECT_EQ(lineAt(stage, o, port), expected) << "offset " << o << " port " << port;
        }
    }
}

TEST(MedianCrCbStageTest, DisabledStageWritesNothingButStillNeedsItsInput) {
    const int32_t width = 8;
    {
        LineSource source = interpolationStandIn(width);
        MedianCrCbStage stage("Median CrCb", width, 16, 1);
        // Overrides the 1 given to the constructor, before the stage is primed.
        stage.setMedianEnabled(0);
        EXPECT_EQ(stage.connect(&source), RESULT_OK);
        ASSERT_EQ(stage.prime(3), RESULT_OK);
        ASSERT_EQ(stage.step(4), RESULT_OK);
        // The rings keep their zero fill.
        EXPECT_EQ(lineAt(stage, 0, 0), std::vector<int32_t>(width, 0));
        EXPECT_EQ(lineAt(stage, 0, 1), std::vector<int32_t>(width, 0));
    }
    {
        // Any value but 1 switches it off.
        LineSource source = interpolationStandIn(width);
        MedianCrCbStage stage("Median CrCb", width, 16, 2);
        EXPECT_EQ(stage.connect(&source), RESULT_OK);
        ASSERT_EQ(stage.prime(3), RESULT_OK);
        EXPECT_EQ(lineAt(stage, 0, 0), std::vector<int32_t>(width, 0));
    }
    // Whether the median is on or off, connect accepts a source of the wrong kind and the failure
    // appears only at prime, with the same result as for no source at all.
    for (const int16_t enabled : {int16_t{0}, int16_t{1}}) {
        LineSource wrongKind(kind::kHokanVHProc, 4, width, testing::flat(1));
        MedianCrCbStage stage("Median CrCb", width, 16, enabled);
        EXPECT_EQ(stage.prime(0), RESULT_MISSING);
        MedianCrCbStage other("Median CrCb", width, 16, enabled);
        EXPECT_EQ(other.connect(&wrongKind), RESULT_OK);
        EXPECT_EQ(other.prime(0), RESULT_MISSING);
    }
}

}  // namespace
}  // namespace rawmill
