#include "input/border_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "rawdev/input/plane_geometry_of.h"
#include "rawdev/input/sensor_streams.h"

namespace rawmill {
namespace {

using testing::planeGeometryOf;

using testing::ByteStream;

// Sample value that names its own site: 100 x line + column.
std::vector<uint16_t> numbered(int width, int height) {
    std::vector<uint16_t> v(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            v[size_t(y) * width + x] = static_cast<uint16_t>(100 * y + x);
        }
    }
    return v;
}

// Mirror source of a line or column about `axis`, held inside the plane.
int sourceOf(int index, int axis, int size) {
    return std::clamp(2 * axis - index, 0, size - 1);
}

struct Window {
    const char* name;
    int width, height, left, top, windowWidth, windowHeight;
};

class BorderFillTest : public ::testing::TestWithParam<Window> {};

TEST_P(BorderFillTest, MirrorsEveryBorderAboutItsAxis) {
    const Window& w = GetParam();
    ByteStream plane;
    plane.setSamples(numbered(w.width, w.height));
    ASSERT_EQ(fillBorders(
                  planeGeometryOf(w.width, w.height, w.left, w.top, w.windowWidth, w.windowHeight),
                  PictureProperties{}, plane.get()),
              0);
    const int bottom = w.top + w.windowHeight;
    const int right = w.left + w.windowWidth;
    // Lines: with every mirror source inside the window, the line order does not matter.
    for (int y = 0; y < w.height; ++y) {
        int line = y;
        if (y < w.top) {
            line = sourceOf(y, w.top, w.height);
        } else if (y >= bottom) {
            line = sourceOf(y, bottom, w.height);
        }
        for (int x = 0; x < w.width; ++x) {
            int column = x;
            if (x < w.left) {
                column = sourceOf(x, w.left, w.width);
            } else if (x >= right) {
                column = sourceOf(x, right, w.width);
            }
            ASSERT_EQ(plane.sample(size_t(y) * w.width + x), 100 * line + column)
                << w.name << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, BorderFillTest,
                         ::testing::Values(Window{"NoBorder", 8, 6, 0, 0, 8, 6},
                                           Window{"TopAndLeftAtZeroBottomAtEnd", 8, 6, 0, 0, 6, 6},
                                           Window{"AllFourBorders", 12, 10, 3, 2, 6, 5},
                                           Window{"BottomTwoLinesLeft", 6, 8, 0, 1, 6, 5},
                                           Window{"WideRightBorder", 16, 4, 1, 0, 9, 4}),
                         [](const ::testing::TestParamInfo<Window>& info) {
                             return info.param.name;
                         });

TEST(BorderFillEdgeTest, BottomBorderOfTwoLinesKeepsTheFirstAndMirrorsTheSecond) {
    // B = H - 2: line B keeps its content, line B + 1 becomes line B - 1.
    ByteStream plane;
    plane.setSamples(numbered(4, 6));
    ASSERT_EQ(fillBorders(planeGeometryOf(4, 6, 0, 0, 4, 4), PictureProperties{}, plane.get()), 0);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(plane.sample(4 * 4 + x), 400 + x);
        EXPECT_EQ(plane.sample(5 * 4 + x), 300 + x);
    }
}

TEST(BorderFillEdgeTest, SourcesBeyondThePlaneAreClampedToItsEdge) {
    // A 2 x 2 window in a 20 x 20 plane: mirror sources for the outer lines and columns lie
    // outside the plane and are taken from its nearest line or column.
    ByteStream plane;
    plane.setSamples(numbered(20, 20));
    ASSERT_EQ(fillBorders(planeGeometryOf(20, 20, 9, 9, 2, 2), PictureProperties{}, plane.get()),
              0);
    // Line 0 mirrors about 9 onto 18; line 19 mirrors about 11 onto 3. Column 0 -> 18.
    EXPECT_EQ(plane.sample(0), 100 * 18 + 18);
    // Bottom lines run downward from B = 11 and read lines already rewritten by the top pass.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const uint16_t v = plane.sample(size_t(y) * 20 + x);
            ASSERT_LT(v % 100, 20) << x << "," << y;
            ASSERT_LT(v / 100, 20) << x << "," << y;
        }
    }
    // A window whose top lies beyond the plane: every line copies the last line.
    ByteStream tall;
    tall.setSamples(numbered(4, 3));
    ASSERT_EQ(fillBorders(planeGeometryOf(4, 3, 0, 10, 4, 1), PictureProperties{}, tall.get()), 0);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(tall.sample(size_t(y) * 4), 200) << y;
    }
}

TEST(BorderFillEdgeTest, StreamFailuresAreReturned) {
    ByteStream plane;
    plane.setSamples(numbered(8, 8));
    plane.failWriteCall = 1;
    EXPECT_EQ(fillBorders(planeGeometryOf(8, 8, 2, 2, 4, 4), PictureProperties{}, plane.get()),
              0x7001);
    EXPECT_EQ(plane.closes, 1u);
    ByteStream closed;
    closed.openResult = 0x45;
    EXPECT_EQ(fillBorders(planeGeometryOf(8, 8, 2, 2, 4, 4), PictureProperties{}, closed.get()),
              0x45);
}

TEST(BorderFillEdgeTest, AnyWindowOnAnyPlaneCopiesOnlyPlaneSamples) {
    // Windows partly or wholly outside small planes, including empty ones: every sample after
    // the fill is one of the plane's own values, and the window itself is untouched.
    std::mt19937 random(77);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int round = 0; round < 500; ++round) {
        const int width = pick(1, 24), height = pick(1, 24);
        const int left = pick(0, 30), top = pick(0, 30);
        const int windowWidth = pick(0, 30), windowHeight = pick(0, 30);
        const std::vector<uint16_t> original = numbered(width, height);
        ByteStream plane;
        plane.setSamples(original);
        ASSERT_EQ(
            fillBorders(planeGeometryOf(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                        static_cast<uint16_t>(left), static_cast<uint16_t>(top),
                                        static_cast<uint16_t>(windowWidth),
                                        static_cast<uint16_t>(windowHeight)),
                        PictureProperties{}, plane.get()),
            0);
        const std::vector<uint16_t> filled = plane.samples();
        ASSERT_EQ(filled.size(), original.size());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint16_t v = filled[size_t(y) * width + x];
                ASSERT_LT(v / 100, height) << "round " << round;
                ASSERT_LT(v % 100, width) << "round " << round;
                if (x >= left && x < left + windowWidth && y >= top && y < top + windowHeight) {
                    ASSERT_EQ(v, original[size_t(y) * width + x]) << "round " << round;
                }
            }
        }
    }
}

}  // namespace
}  // namespace rawmill
