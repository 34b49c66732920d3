#pragma once

#include <cstdint>

#include "input/picture_properties.h"
#include "input/plane_geometry.h"
#include "rawmill/rawmill.h"

namespace rawmill {

// Fills the sensor border around the output window by mirroring: the top border and the left
// border about the window's first line and column, the bottom and right borders about the first
// line and column outside the window (which keep their own content). A mirror source beyond the
// plane is clamped to its nearest line or column. Returns 0, 3 when the line buffer cannot be
// allocated, the plane's open result, 32 when the plane is too large for the stream offsets, or
// the code of a failing read or write.
[[nodiscard]] int32_t fillBorders(const PlaneGeometry& geometry,
                                  const PictureProperties& properties, StreamInterface* plane);

// The side mirroring of one line in memory: columns below `left` and from `right` on.
void mirrorLineSides(uint16_t* line, uint32_t width, uint32_t left, uint32_t right);

}  // namespace rawmill
