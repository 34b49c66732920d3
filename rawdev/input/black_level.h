#pragma once

#include <cstdint>

#include "input/picture_properties.h"
#include "input/plane_geometry.h"
#include "rawmill/rawmill.h"

namespace rawmill {

// Subtracts from every sample of `plane` the black level of its colour-filter position
// p = 2 x (line parity) + (column parity), flooring at 0. Returns 0, the plane's open result, 3
// when the line buffer cannot be allocated, 32 when the plane is too large for the stream
// offsets, or the code of a failing read or write.
[[nodiscard]] int32_t subtractBlack(const PlaneGeometry& geometry,
                                    const PictureProperties& properties, StreamInterface* plane,
                                    const uint16_t blackLevels[4]);

// The same subtraction over one line in memory, given the levels of its even and odd columns.
void subtractBlackLine(uint16_t* line, uint32_t width, uint16_t evenColumnLevel,
                       uint16_t oddColumnLevel);

}  // namespace rawmill
