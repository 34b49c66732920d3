/*
 * Cuts a rectangle out of a picture and reduces it to tightly packed 8-bit brightness, reading
 * 32-bit pixels directly where the format allows and converting just the cut-out otherwise.
 */
#include "focus/luma_plane.h"

namespace sharpline {

LumaPlane lumaOf(const QImage& picture, const QRect& area) {
    const QRect clipped = area.intersected(picture.rect());
    LumaPlane plane;
    if (clipped.isEmpty()) {
        return plane;
    }
    // Decoded JPEGs arrive as RGB32 (or Grayscale8); anything else is converted once, area only.
    const bool direct =
        picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32;
    const QImage source =
        direct ? picture : picture.copy(clipped).convertToFormat(QImage::Format_RGB32);
    // A directly read picture keeps its own coordinates, while the converted copy starts at its
    // own corner.
    const QPoint origin = direct ? clipped.topLeft() : QPoint(0, 0);
    plane.width = clipped.width();
    plane.height = clipped.height();
    plane.pixels.resize(static_cast<std::size_t>(plane.width) * plane.height);
    for (int y = 0; y < plane.height; ++y) {
        const auto* in =
            reinterpret_cast<const QRgb*>(source.constScanLine(origin.y() + y)) + origin.x();
        uint8_t* out = &plane.pixels[static_cast<std::size_t>(y) * plane.width];
        for (int x = 0; x < plane.width; ++x) {
            const QRgb p = in[x];
            // The weights add up to 256, so the shift by 8 divides by their sum and 128 rounds:
            // white gives (65280 + 128) >> 8 = 255, with no overflow.
            out[x] =
                static_cast<uint8_t>((77 * qRed(p) + 150 * qGreen(p) + 29 * qBlue(p) + 128) >> 8);
        }
    }
    return plane;
}

}  // namespace sharpline
