/*
 * Checks how a picture is fitted into a fixed-size thumbnail frame and how its pixels are sampled.
 * The band test covers which frame lines the picture occupies, and the other two run the whole
 * build on an empty picture and on a synthetic one. The last test recomputes every byte
 * independently, so a change in rounding, edge handling or sample position shows up there.
 */
#include "entry/thumbnail.h"

#include <gtest/gtest.h>

#include <vector>

namespace rawmill {
namespace {

// The picture is scaled to the frame width and centred: 96 x 24 becomes 160 x 40, which leaves 40
// lines above and 40 below, so the band is 40 to 80 with the end exclusive.
TEST(ThumbnailTest, BandFitsThePictureToTheFrameWidth) {
    struct Case {
        uint32_t width, height;
        int first, end;
    };
    const Case cases[] = {
        {480, 320, 7, 114},                      // 3:2
        {160, 120, 0, 120},                      // exactly the frame
        {96, 24, 40, 80},   {100, 400, 0, 120},  // taller than the frame: no band, nothing overrun
        {0, 50, 0, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const ThumbnailBand band = thumbnailBand(c.width, c.height);
        EXPECT_EQ(band.first, c.first);
        EXPECT_EQ(band.end, c.end);
    }
}

TEST(ThumbnailTest, EmptyPictureGivesABlackFrame) {
    // The non-zero fill exposes any byte the build leaves unwritten.
    std::vector<uint8_t> frame(kThumbnailBytes, 0xEE);
    const uint8_t pixel[3] = {200, 200, 200};
    for (auto [w, h] : {std::pair{0u, 10u}, std::pair{10u, 0u}}) {
        buildThumbnail(pixel, w, h, frame.data());
        EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), long(kThumbnailBytes));
    }
}

TEST(ThumbnailTest, SamplesAreFivePointAveragesOfTheNearestPixel) {
    // A 320 x 240 picture (s = 2): frame pixel (c, line r - 1) comes from source (2c, 2r).
    const uint32_t w = 320, h = 240;
    std::vector<uint8_t> rgb(size_t{3} * w * h);
    auto value = [](uint32_t x, uint32_t y, int b) {
        return uint8_t((x * 3 + y * 7 + b * 50) % 251);
    };
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            for (int b = 0; b < 3; ++b) {
                rgb[(size_t{y} * w + x) * 3 + size_t(b)] = value(x, y, b);
            }
        }
    }
    std::vector<uint8_t> frame(kThumbnailBytes);
    buildThumbnail(rgb.data(), w, h, frame.data());
    // The parameter is signed and callers subtract 1.0, not 1: at column 0 that gives -1, clamped
    // to 0, while unsigned arithmetic would wrap and clamp to the far edge.
    auto clampX = [&](int64_t x) { return uint32_t(std::clamp<int64_t>(x, 0, w - 1)); };
    auto clampY = [&](int64_t y) { return uint32_t(std::clamp<int64_t>(y, 0, h - 1)); };
    for (int line = 0; line < kThumbnailHeight; ++line) {
        const uint32_t sy = clampY(2 * (line + 1));  // r x 2 + 0.5, truncated; last line clamped
        for (int c = 0; c < kThumbnailWidth; ++c) {
            const uint32_t sx = uint32_t(2 * c);
            for (int b = 0; b < 3; ++b) {
                // At a border the clamped neighbour is the centre pixel itself, which then counts
                // twice, and the divisor stays 5.
                const uint32_t sum = value(sx, sy, b) + value(clampX(sx - 1.0), sy, b) +
                                     value(clampX(sx + 1), sy, b) + value(sx, clampY(sy - 1.0), b) +
                                     value(sx, clampY(sy + 1), b);
                ASSERT_EQ(frame[size_t(line) * kThumbnailLineBytes + 3 * size_t(c) + size_t(b)],
                          sum / 5)
                    << "line " << line << " column " << c << " byte " << b;
            }
        }
    }
}

}  // namespace
}  // namespace rawmill
