/*
 * Scales an RGB picture to the width of a fixed frame and centres it vertically between black
 * lines. One step, the source pixels per frame pixel, serves both directions, so the proportions
 * hold. The band is computed first and decides which frame lines are filled from the picture.
 */
#include "entry/thumbnail.h"

#include <algorithm>
#include <cstring>

namespace rawmill {

namespace {

// Source pixels per frame pixel; single precision, as the frame positions are defined by it.
float thumbnailStep(uint32_t width) {
    return static_cast<float>(width) * 0.00625f;
}

}  // namespace

ThumbnailBand thumbnailBand(uint32_t width, uint32_t height) {
    if (width == 0) {
        return {0, kThumbnailHeight};
    }
    const float step = thumbnailStep(width);
    // For 3000 x 2000 the step is 18.75 and the height 106.67, leaving 13 spare lines. Half is 6,
    // so the band is [7, 114) and the odd line goes on top.
    const float scaledHeight = static_cast<float>(height) / step;
    const float room = 120.0f - scaledHeight;
    const int pad = room > 0.0f ? static_cast<int>(room) : 0;
    const int half = pad / 2;
    return {pad - half, kThumbnailHeight - half};
}

void buildThumbnail(const uint8_t* rgb, uint32_t width, uint32_t height, uint8_t* frame) {
    std::memset(frame, 0, kThumbnailBytes);
    if (width == 0 || height == 0 || rgb == nullptr) {
        return;
    }
    const float step = thumbnailStep(width);
    const ThumbnailBand band = thumbnailBand(width, height);
    const size_t stride = size_t{3} * width;
    const uint32_t lastLine = height - 1;
    const uint32_t lastColumn = width - 1;
    for (int r = 1; r <= band.end - band.first; ++r) {
        const float y = static_cast<float>(r) * step + 0.5f;
        const uint32_t sy = std::min(static_cast<uint32_t>(y), lastLine);
        const uint8_t* centreLine = rgb + sy * stride;
        // At the picture's edges a missing neighbour is replaced by the centre pixel, so the
        // divisor stays 5.
        const uint8_t* aboveLine = rgb + (sy == 0 ? 0 : sy - 1) * stride;
        const uint8_t* belowLine = rgb + std::min(sy + 1, lastLine) * stride;
        uint8_t* out = frame + size_t(band.first + r - 1) * kThumbnailLineBytes;
        for (int c = 0; c < kThumbnailWidth; ++c) {
            const float x = static_cast<float>(c) * step;
            const uint32_t sx = std::min(static_cast<uint32_t>(x), lastColumn);
            const size_t centre = 3 * size_t{sx};
            const size_t left = 3 * size_t{sx == 0 ? 0 : sx - 1};
            const size_t right = 3 * size_t{std::min(sx + 1, lastColumn)};
            for (int b = 0; b < 3; ++b) {
                const uint32_t sum = uint32_t{centreLine[centre + b]} + centreLine[left + b] +
                                     centreLine[right + b] + aboveLine[centre + b] +
                                     belowLine[centre + b];
                out[3 * c + b] = static_cast<uint8_t>(sum / 5);
            }
        }
    }
}

}  // namespace rawmill
