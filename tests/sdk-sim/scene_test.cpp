/*
 * Checks the rendered scene whose blur stands in for the camera's focus. The tests hold that more
 * blur measures as less sharp without changing brightness, that framing does not depend on picture
 * size, and that the blur sequence is fixed by its seed.
 */
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>

namespace {

// Averages the samples of all three channels together; the picture must not be empty, or this
// divides by zero.
double meanLevel(const qxsim::Picture& picture) {
    const double sum = std::accumulate(picture.rgb.begin(), picture.rgb.end(), 0.0);
    return sum / static_cast<double>(picture.rgb.size());
}

TEST(SceneTest, SharpnessFallsSteadilyAsTheBlurGrows) {
    // Radii (in pixels of the large picture) between whole pixels of the small picture must make
    // a difference too, or neighbouring shots on the sweep repeat.
    const double radii[] = {0, 3, 4.5, 5.5, 6.5, 8, 10, 12, 13, 14};
    // Infinity lets the first radius pass; each later one must lose more than 3 percent against
    // the one before, so near-equal values fail.
    double previous = INFINITY;
    for (const double radius : radii) {
        const double value = qxsim::sharpness(qxsim::renderScene(1536, 1024, radius));
        EXPECT_LT(value, previous * 0.97) << "radius " << radius;
        previous = value;
    }
}

TEST(SceneTest, BlurKeepsTheBrightness) {
    const double sharp = meanLevel(qxsim::renderScene(768, 512, 0));
    for (const double radius : {0.7, 3.3, 14.0}) {
        EXPECT_NEAR(meanLevel(qxsim::renderScene(768, 512, radius)), sharp, sharp * 0.01)
            << "radius " << radius;
    }
}

// 160x106 has a slightly different aspect ratio from the large picture, and 1x1 is the smallest
// possible one.
TEST(SceneTest, EverySizeHasItsDimensionsAndTheSameFraming) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{3072, 2048}, {1536, 1024}, {160, 106}, {1, 1}};
    for (const Size size : sizes) {
        const qxsim::Picture picture = qxsim::renderScene(size.width, size.height, 0);
        EXPECT_EQ(picture.width, size.width);
        EXPECT_EQ(picture.height, size.height);
        ASSERT_EQ(picture.rgb.size(), static_cast<size_t>(size.width) * size.height * 3);
    }
    // The sky is dark and the chart board light at any size.
    for (const Size size : {Size{3072, 2048}, Size{160, 106}}) {
        const qxsim::Picture picture = qxsim::renderScene(size.width, size.height, 0);
        // Takes a place as fractions of the picture and reads its green sample. At 160x106, (0.45,
        // 0.6) is pixel (72, 63), index (63 × 160 + 72) × 3 + 1 = 30457.
        const auto level = [&](double u, double v) {
            const int x = static_cast<int>(u * size.width);
            const int y = static_cast<int>(v * size.height);
            return picture.rgb[(static_cast<size_t>(y) * size.width + x) * 3 + 1];
        };
        EXPECT_LT(level(0.02, 0.3), 60);
        EXPECT_GT(level(0.45, 0.6), 100);
    }
}

TEST(SceneTest, FocusSweepIsSeededAndVariesFromShotToShot) {
    std::set<long> distinct;
    for (uint32_t shot = 1; shot <= 10; ++shot) {
        const double radius = qxsim::focusSweepRadius(42, shot);
        // Exact equality is intended: the same seed and shot must give the same radius however
        // often it is asked.
        EXPECT_EQ(radius, qxsim::focusSweepRadius(42, shot));
        EXPECT_GE(radius, 0.0);
        EXPECT_LE(radius, 14.0);
        // Radii are compared in hundredths of a pixel, so two shots that differ by less can fall
        // together and lower the count checked below.
        distinct.insert(std::lround(radius * 100));
    }
    EXPECT_EQ(distinct.size(), 10u);
    EXPECT_NE(qxsim::focusSweepRadius(1, 1), qxsim::focusSweepRadius(2, 1));
}

}  // namespace
