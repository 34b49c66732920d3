#pragma once

#include <cstdint>

#include "input/plane_geometry.h"
#include "rawmill/rawmill.h"

namespace rawmill {

// Planes of the one-sixth destination in the order they are computed; the phase of plane k is
// the first sample it reads (line, column) = (k / 2, 1 - k % 2), i.e. positions 1, 0, 3, 2.
inline constexpr int kSixthPlaneCount = 4;

// Resamples the channel of one colour-filter phase of `plane` (sensorHeight lines of sensorWidth
// samples) down to one sixth in each direction into `output` (one-sixth sensorWidth x
// sensorHeight samples, zero-filled by the caller). The one-third intermediate goes through a
// temporary file that is deleted before return. Returns 0, 3 when a buffer cannot be allocated,
// 32 when the temporary file cannot be made, read back or the plane is too large for the stream
// offsets, or the code of a failing stream call.
[[nodiscard]] int32_t reduceChannel(StreamInterface* plane, const PlaneGeometry& full,
                                    const PlaneGeometry& sixth, uint16_t* output, int phase);

// Reduces the four channels into the four planes of `destination` (4 x one-sixth plane size
// samples, zero-filled) and re-interleaves them into plane 0 as a mosaic with the sensor's
// colour-filter layout. The first failing pass ends it with its result.
[[nodiscard]] int32_t reduceToSixth(StreamInterface* plane, const PlaneGeometry& full,
                                    const PlaneGeometry& sixth, uint16_t* destination);

}  // namespace rawmill
