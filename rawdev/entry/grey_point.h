#pragma once

#include <cstdint>

#include "input/plane_geometry.h"
#include "rawmill/rawmill.h"

namespace rawmill {

// Side of the square area the grey point averages.
inline constexpr uint32_t kGreyPointSide = 20;
// Gains for positions 0 and 3 stop here; a near-black patch would otherwise ask for any gain.
inline constexpr int32_t kGreyPointGainLimit = 16384;

// White-balance gains (1024 = unity) from the averages a[p] of the four colour-filter positions:
// gain p = (a[1] + a[2]) x 832 / (2 a[p]), those for positions 0 and 3 limited.
void greyPointGainsFromAverages(const int32_t averages[4], int32_t gains[4]);

// Measures gains on the 20 x 20 area whose top-left sample is (x, y) from the top-left of the
// output window, reading only its 20 lines of `plane`. 96 when the area does not lie inside both
// the window's start and the sensor plane, 3 when the line buffer cannot be allocated, 2 when a
// position received no sample, or the code of a failing stream call.
[[nodiscard]] int32_t measureGreyPoint(StreamInterface* plane, const PlaneGeometry& geometry,
                                       int32_t x, int32_t y, int32_t gains[4]);

}  // namespace rawmill
