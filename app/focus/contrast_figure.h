#pragma once

#include "focus/luma_plane.h"

namespace sharpline {

// Normalised gradient energy: the mean squared Sobel gradient (in levels per pixel) over the
// plane's inner pixels, divided by the square of its mean level and scaled by 10^4. Higher is
// sharper; a change of exposure scales gradient and level alike and leaves it unchanged. 0 for a
// plane smaller than 3 x 3 or black.
double contrastFigure(const LumaPlane& plane);

}  // namespace sharpline
