#pragma once

#include <QRect>

namespace sharpline {

// Window layouts are designed in twips, 15 to the pixel.
inline constexpr int kDesignTwipsPerPixel = 15;

inline QRect twips(int left, int top, int width, int height) {
    return {left / kDesignTwipsPerPixel, top / kDesignTwipsPerPixel, width / kDesignTwipsPerPixel,
            height / kDesignTwipsPerPixel};
}

}  // namespace sharpline
