#pragma once

// A plane geometry with only its sensor size and picture window set, as the border and
// black-level tests need.
#include <cstdint>

#include "input/plane_geometry.h"

namespace rawmill::testing {

inline PlaneGeometry planeGeometryOf(uint16_t width, uint16_t height, uint16_t left, uint16_t top,
                                     uint16_t windowWidth, uint16_t windowHeight) {
    PlaneGeometry g{};
    g.word[PlaneGeometry::kSensorWidth] = width;
    g.word[PlaneGeometry::kSensorHeight] = height;
    g.word[PlaneGeometry::kWindowLeft] = left;
    g.word[PlaneGeometry::kWindowTop] = top;
    g.word[PlaneGeometry::kWindowWidth] = windowWidth;
    g.word[PlaneGeometry::kWindowHeight] = windowHeight;
    return g;
}

}  // namespace rawmill::testing
