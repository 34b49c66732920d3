#pragma once

#include "view/look.h"

#include <QImage>
#include <QRect>

namespace sharpline {

// The button pictures in the look's colours: as drawn for a light desktop, dimmed for a dark
// one, red on black at night.

// The 29 x 30 picture of a position button: a 3 x 3 grid of white cells with the cell at (row,
// column) filled blue.
QImage positionPicture(int row, int column, Look look);
// Inner area of the grid cell at (row, column) in a position picture.
QRect positionCell(int row, int column);

// 25 x 24: two windows stacked one above the other, for the history button.
QImage historyPicture(Look look);
// 25 x 20: a magnifying glass, for the zoom button.
QImage magnifierPicture(Look look);

}  // namespace sharpline
