/*
 * Marks the sharpest pixels of a picture: luma first, then an edge response for each pixel, then a
 * cut-off level taken from the histogram of those responses, and last a transparent image with the
 * pixels at or above that level coloured.
 */
#include "focus/focus_peaking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace sharpline {

std::vector<uint8_t> FocusPeaking::response(const LumaPlane& luma) {
    std::vector<uint8_t> out(static_cast<size_t>(luma.width) * luma.height, 0);
    // The outermost pixels lack a neighbour and keep their 0; a picture under three pixels wide or
    // high has no response at all.
    for (int y = 1; y + 1 < luma.height; ++y) {
        const uint8_t* above = luma.row(y - 1);
        const uint8_t* row = luma.row(y);
        const uint8_t* below = luma.row(y + 1);
        uint8_t* result = &out[static_cast<size_t>(y) * luma.width];
        for (int x = 1; x + 1 < luma.width; ++x) {
            // A flat area gives 0. A pixel of 100 with three neighbours of 100 and one of 60 gives
            // 400 - 360 = 40.
            const int laplacian = 4 * row[x] - row[x - 1] - row[x + 1] - above[x] - below[x];
            result[x] = static_cast<uint8_t>(std::min(255, std::abs(laplacian)));
        }
    }
    return out;
}

int FocusPeaking::threshold(const std::vector<uint8_t>& responses, double topPercent) {
    std::array<uint64_t, 256> histogram{};
    for (uint8_t value : responses) {
        ++histogram[value];
    }
    const double share = std::clamp(topPercent, 0.0, 100.0) / 100.0;
    // At least the strongest response is kept, so the smallest share still shows something.
    const uint64_t wanted = std::max<uint64_t>(
        1, static_cast<uint64_t>(std::ceil(share * static_cast<double>(responses.size()))));
    uint64_t counted = 0;
    // Counts down from the strongest. For 200, 90, 90, 30 and four zeros at 25 %, two are wanted,
    // so the level is 90; equal responses are marked together, here three pixels.
    int level = 255;
    for (; level > 0; --level) {
        counted += histogram[static_cast<size_t>(level)];
        if (counted >= wanted) {
            break;
        }
    }
    return std::max(level, kFloor);
}

QImage FocusPeaking::overlay(const QImage& picture, const PeakingSettings& settings) {
    QImage marks(picture.size(), QImage::Format_ARGB32_Premultiplied);
    marks.fill(Qt::transparent);
    if (picture.isNull()) {
        return marks;
    }
    const LumaPlane luma = lumaOf(picture, picture.rect());
    const std::vector<uint8_t> responses = response(luma);
    const int level = threshold(responses, settings.topPercent);
    const QRgb colour = settings.colour.rgba();
    for (int y = 0; y < luma.height; ++y) {
        const uint8_t* row = &responses[static_cast<size_t>(y) * luma.width];
        auto* out = reinterpret_cast<QRgb*>(marks.scanLine(y));
        for (int x = 0; x < luma.width; ++x) {
            if (row[x] >= level) {
                out[x] = colour;
            }
        }
    }
    return marks;
}

}  // namespace sharpline
