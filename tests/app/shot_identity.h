#pragma once

// Tells which of the simulated camera's shots a fetched picture shows. Every shot is rendered with
// its own defocus (the focus sweep), so the shot whose scene, rendered again here with that
// shot's blur, lies nearest to the picture is the one the camera made it from.
#include "scene/scene.h"

#include <qxsim/qxsim_control.h>

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace sharpline::testing {

// Mean absolute difference per sample between a picture and a rendered scene of the same size.
inline double sceneDistance(const QImage& picture, const qxsim::Picture& scene) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    if (rgb.width() != scene.width || rgb.height() != scene.height) {
        return std::numeric_limits<double>::infinity();
    }
    const size_t rowBytes = static_cast<size_t>(scene.width) * 3;
    double sum = 0;
    for (int y = 0; y < scene.height; ++y) {
        const uchar* line = rgb.constScanLine(y);
        const uint8_t* expected = &scene.rgb[static_cast<size_t>(y) * rowBytes];
        for (size_t x = 0; x < rowBytes; ++x) {
            sum += std::abs(int(line[x]) - int(expected[x]));
        }
    }
    return sum / (double(rowBytes) * scene.height);
}

// The shot among `shots` that `picture` shows (0 for a null picture), under the focus seed set
// now. Renders are kept per blur and size, as the tests ask about the same shots again.
inline uint32_t nearestShot(const QImage& picture, const std::vector<uint32_t>& shots) {
    static std::map<std::pair<double, std::pair<int, int>>, qxsim::Picture> renders;
    uint32_t nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (uint32_t shot : shots) {
        const double blur = qxsimFocusBlurRadius(shot);
        const auto key = std::pair{blur, std::pair{picture.width(), picture.height()}};
        auto found = renders.find(key);
        if (found == renders.end()) {
            found =
                renders.emplace(key, qxsim::renderScene(picture.width(), picture.height(), blur))
                    .first;
        }
        const double distance = sceneDistance(picture, found->second);
        if (distance < best) {
            best = distance;
            nearest = shot;
        }
    }
    return nearest;
}

}  // namespace sharpline::testing
