/*
 * Arithmetic for the magnifier: the zoom factor selects the side of a source square, the pointer
 * gives its corner, and the square's pixels are stretched to the target side.
 */
#include "view/zoom_geometry.h"

#include "view/rounding.h"

#include <algorithm>
#include <array>
#include <vector>

namespace sharpline {

int sourceSizeFor(int zoomFactor, int currentSourceSize) {
    constexpr std::array<int, 9> kSides = {500, 400, 300, 150, 64, 50, 35, 20, 10};
    if (zoomFactor < 1 || zoomFactor > static_cast<int>(kSides.size())) {
        return currentSourceSize;
    }
    return kSides[static_cast<std::size_t>(zoomFactor - 1)];
}

QPoint sourceCorner(QPoint pointer, int sourceSize) {
    // x - size / 2 == (2x - size) / 2, which keeps the half exact in integers.
    const auto corner = [sourceSize](int coordinate) {
        // Pointer 100 with side 35 gives 165 / 2 = 82.5, so 82. Doubling in 64 bits cannot
        // overflow.
        return static_cast<int>(
            halveToEven(2 * static_cast<std::int64_t>(coordinate) - sourceSize));
    };
    return {corner(pointer.x()), corner(pointer.y())};
}

QSize zoomPictureSize(QSize inner) {
    return {std::max(0, inner.width() - 1), std::max(0, inner.height() - 1)};
}

QImage stretchNearest(const QImage& source, int side) {
    if (side <= 0 || source.isNull()) {
        return {};
    }
    // The casts to QRgb below need 32 bits per pixel.
    const QImage from = source.convertToFormat(QImage::Format_RGB32);
    QImage to(side, side, QImage::Format_RGB32);
    const std::int64_t width = from.width();
    const std::int64_t height = from.height();
    std::vector<int> column(static_cast<std::size_t>(side));
    for (int x = 0; x < side; ++x) {
        // Worked out once and reused for each row. The index stays inside the source: width 50 and
        // side 200 map x = 199 to 49.
        column[static_cast<std::size_t>(x)] = static_cast<int>(x * width / side);
    }
    for (int y = 0; y < side; ++y) {
        const auto* in =
            reinterpret_cast<const QRgb*>(from.constScanLine(static_cast<int>(y * height / side)));
        auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
        for (int x = 0; x < side; ++x) {
            out[x] = in[column[static_cast<std::size_t>(x)]];
        }
    }
    return to;
}

}  // namespace sharpline
