#pragma once

#include "focus/luma_plane.h"

#include <optional>

namespace sharpline {

struct StarFigure {
    // Median half-flux radius of the stars found, in pixels; none when no star qualified.
    std::optional<double> halfFluxRadius;
    int stars = 0;
};

// Finds stars standing clear of the background noise and measures each one's half-flux radius:
// the radius of the circle round its centroid that holds half its flux above the local sky.
// Blobs that are too large, too elongated, saturated or cut by the plane's edge do not count.
StarFigure starHalfFluxRadius(const LumaPlane& plane);

}  // namespace sharpline
