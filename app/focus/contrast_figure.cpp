#include "focus/contrast_figure.h"

#include <cstdint>

namespace sharpline {

double contrastFigure(const LumaPlane& plane) {
    const int w = plane.width;
    const int h = plane.height;
    if (w < 3 || h < 3) {
        return 0;
    }
    uint64_t levels = 0;
    for (const uint8_t p : plane.pixels) {
        levels += p;
    }
    uint64_t energy = 0;
    for (int y = 1; y < h - 1; ++y) {
        const uint8_t* a = plane.row(y - 1);
        const uint8_t* b = plane.row(y);
        const uint8_t* c = plane.row(y + 1);
        // One row's sum stays within 32 bits only for short rows; a 64-bit sum keeps any width.
        int64_t rowEnergy = 0;
        for (int x = 1; x < w - 1; ++x) {
            const int gx =
                (a[x + 1] - a[x - 1]) + 2 * (b[x + 1] - b[x - 1]) + (c[x + 1] - c[x - 1]);
            const int gy = (c[x - 1] - a[x - 1]) + 2 * (c[x] - a[x]) + (c[x + 1] - a[x + 1]);
            rowEnergy += gx * gx + gy * gy;
        }
        energy += static_cast<uint64_t>(rowEnergy);
    }
    const double mean = static_cast<double>(levels) / (static_cast<double>(w) * h);
    if (mean <= 0) {
        return 0;
    }
    // Sobel weights sum to 4 on each side, so a step of one level per pixel reads as 8.
    const double meanSquaredGradient = static_cast<double>(energy) / (64.0 * (w - 2.0) * (h - 2.0));
    return 1e4 * meanSquaredGradient / (mean * mean);
}

}  // namespace sharpline
