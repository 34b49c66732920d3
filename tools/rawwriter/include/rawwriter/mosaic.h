#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rawwriter {

// A sensor mosaic: `height` lines of `width` 16-bit samples in raster order, in the colour-filter
// layout of the sensor (even line and even column red, odd line and odd column blue).
struct Mosaic {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint16_t> samples;

    Mosaic() = default;
    Mosaic(uint16_t w, uint16_t h, uint16_t fill = 0)
        : width(w), height(h), samples(size_t{w} * h, fill) {}

    uint16_t& at(int x, int y) { return samples[size_t(y) * width + size_t(x)]; }
    uint16_t at(int x, int y) const { return samples[size_t(y) * width + size_t(x)]; }
};

// Colour-filter position of a sensor site: 2 x line parity + column parity.
inline int filterPosition(int x, int y) {
    return 2 * (y & 1) + (x & 1);
}

}  // namespace rawwriter
