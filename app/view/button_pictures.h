#pragma once

#include <QImage>
#include <QRect>

namespace sharpline {

// The 29 x 30 picture of a position button: a 3 x 3 grid of white cells with the cell at (row,
// column) filled blue.
QImage positionPicture(int row, int column);
// Inner area of the grid cell at (row, column) in a position picture.
QRect positionCell(int row, int column);

// 25 x 24: two windows stacked one above the other, for the history button.
QImage historyPicture();
// 25 x 20: a magnifying glass, for the zoom button.
QImage magnifierPicture();

}  // namespace sharpline
