/*
 * Paints synthetic test pictures as sensor mosaics. Most scenes are small functions giving a
 * colour in 0..1 for a position; sample calls them site by site, keeps the one channel the filter
 * passes and scales it to the sensor levels. flatField and seededNoise skip that path and produce
 * sensor values directly.
 */
#include "rawwriter/scenes.h"

#include <algorithm>
#include <random>

namespace rawwriter {

namespace {

struct Rgb {
    double r, g, b;  // 0..1 of the range above black
};

uint16_t sensorValue(double v, const SceneLevels& levels) {
    v = std::clamp(v, 0.0, 1.0);
    // Adding 0.5 rounds to nearest. With black 128 and white 4095, v = 0.5 gives 2111.5 + 0.5 =
    // 2112.
    return static_cast<uint16_t>(levels.black + v * (levels.white - levels.black) + 0.5);
}

// The colour the filter at (x, y) lets through.
double throughFilter(const Rgb& c, int x, int y) {
    switch (filterPosition(x, y)) {
        case 0:
            return c.r;
        case 3:
            return c.b;
        default:
            return c.g;
    }
}

template <typename SceneFn>
Mosaic sample(uint16_t width, uint16_t height, const SceneLevels& levels, SceneFn scene) {
    Mosaic m(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            m.at(x, y) = sensorValue(throughFilter(scene(x, y), x, y), levels);
        }
    }
    return m;
}

}  // namespace

Mosaic flatField(uint16_t width, uint16_t height, uint16_t level, SceneLevels levels) {
    // The sum is made as int and capped, so black 128 plus level 65500 gives 65535 rather than
    // wrapping.
    return Mosaic(width, height, static_cast<uint16_t>(std::min<int>(levels.black + level, 65535)));
}

Mosaic greyRamp(uint16_t width, uint16_t height, SceneLevels levels) {
    // Dividing by width - 1 puts the last column exactly at 1. A single column uses 1 to avoid
    // dividing by zero.
    const double span = width > 1 ? width - 1 : 1;
    return sample(width, height, levels, [&](int x, int) {
        const double v = x / span;
        return Rgb{v, v, v};
    });
}

Mosaic colourPatches(uint16_t width, uint16_t height, SceneLevels levels) {
    static constexpr Rgb kPatches[8] = {{0.4, 0.4, 0.4}, {0.7, 0.1, 0.1}, {0.1, 0.7, 0.1},
                                        {0.1, 0.1, 0.7}, {0.1, 0.6, 0.6}, {0.6, 0.1, 0.6},
                                        {0.7, 0.7, 0.1}, {0.9, 0.9, 0.9}};
    return sample(width, height, levels, [&](int x, int y) {
        // For width 10 the columns start at x = 0, 3, 5 and 8, so patches may differ by a pixel.
        const int column = std::min(3, x * 4 / std::max<int>(width, 1));
        const int row = std::min(1, y * 2 / std::max<int>(height, 1));
        return kPatches[row * 4 + column];
    });
}

Mosaic edgesAndLines(uint16_t width, uint16_t height, SceneLevels levels) {
    return sample(width, height, levels, [&](int x, int y) {
        // Later tests override earlier ones, so their order decides what shows where features
        // cross.
        double v = 0.35;
        if (x >= width / 2) {
            v = 0.75;  // vertical edge in the middle
        }
        if (y >= height * 3 / 4) {
            v = 0.1;  // horizontal edge near the bottom
        }
        if (x == width / 4 || y == height / 4) {
            v = 0.95;  // one-pixel lines
        }
        // At width 64 this lights x = 10, 11, 14 and 15. Low pictures, such as height 16, have no
        // line that fits.
        if (y > height / 4 + 4 && y < height / 2 && x > width / 8 && x < width / 4 &&
            ((x / 2) & 1) != 0) {
            v = 0.9;  // two-pixel line pairs
        }
        return Rgb{v, v, v};
    });
}

Mosaic seededNoise(uint16_t width, uint16_t height, uint32_t seed, SceneLevels levels) {
    std::mt19937 random(seed);
    // Both ends are included, and black must not exceed white.
    std::uniform_int_distribution<int> value(levels.black, levels.white);
    Mosaic m(width, height);
    for (uint16_t& s : m.samples) {
        s = static_cast<uint16_t>(value(random));
    }
    return m;
}

}  // namespace rawwriter
