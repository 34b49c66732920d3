#pragma once

#include "focus/luma_plane.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <vector>

namespace sharpline {

struct PeakingSettings {
    double topPercent = 3.0;  // the share of the picture's strongest edges marked
    QColor colour = QColor(255, 40, 40);
};

// Focus peaking: the sharpest edges of a picture, as marks to draw over it. The response is the
// absolute 4-neighbour Laplacian of the luma; the threshold adapts to the picture, marking the
// strongest `topPercent` of its responses, but never a response below a floor, so a flat or
// thoroughly soft picture gets no marks.
class FocusPeaking {
  public:
    // The response of every pixel (0 on the border), clamped to 255.
    static std::vector<uint8_t> response(const LumaPlane& luma);
    // The smallest response among the strongest `topPercent` of `responses`, at least the floor.
    static int threshold(const std::vector<uint8_t>& responses, double topPercent);
    // The marks over `picture`: an image of its size, transparent but for the marked pixels in
    // the chosen colour. The picture itself is left as it is.
    static QImage overlay(const QImage& picture, const PeakingSettings& settings);

    static constexpr int kFloor = 24;
};

}  // namespace sharpline
