#pragma once

#include <cstddef>
#include <cstdint>

namespace rawmill {

inline constexpr int kThumbnailWidth = 160;
inline constexpr int kThumbnailHeight = 120;
inline constexpr size_t kThumbnailLineBytes = 3 * kThumbnailWidth;
inline constexpr size_t kThumbnailBytes = kThumbnailLineBytes * kThumbnailHeight;

// Lines of the frame the picture occupies: [first, end); the lines outside stay black.
struct ThumbnailBand {
    int first;
    int end;
};

// Fits a picture of `width` x `height` to the frame's width. A picture taller than the frame's
// proportions fills the whole frame and loses its bottom.
ThumbnailBand thumbnailBand(uint32_t width, uint32_t height);

// Scales `rgb` (height lines of 3 x width bytes) into `frame` (kThumbnailBytes), every sample a
// five-point average of its nearest source pixel and that pixel's four neighbours. An empty
// picture gives a black frame.
void buildThumbnail(const uint8_t* rgb, uint32_t width, uint32_t height, uint8_t* frame);

}  // namespace rawmill
