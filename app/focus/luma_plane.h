#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace sharpline {

// The 8-bit luma of one rectangle of a picture, row after row; what the focus figures work on.
struct LumaPlane {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const uint8_t* row(int y) const { return &pixels[static_cast<std::size_t>(y) * width]; }
};

// Luma (0.30 R + 0.59 G + 0.11 B) of `area` of `picture`; the area is first clipped to the
// picture, so an area off the picture gives an empty plane.
LumaPlane lumaOf(const QImage& picture, const QRect& area);

}  // namespace sharpline
