#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

namespace sharpline {

// Side of the screen square the magnifier enlarges for a zoom factor of 1 to 9; any other factor
// keeps the current side.
int sourceSizeFor(int zoomFactor, int currentSourceSize);

// Top-left corner of the square of side sourceSize centred on the pointer: each coordinate less
// half the side, a half going to the even neighbour.
QPoint sourceCorner(QPoint pointer, int sourceSize);

// The magnifier stays square: its outer width follows its outer height.
inline QSize squareOuterSize(QSize outer) {
    return {outer.height(), outer.height()};
}

// The picture box fills the window's inner area less one pixel each way.
QSize zoomPictureSize(QSize inner);

// Nearest-neighbour enlargement of source onto a side x side square: target pixel (x, y) takes
// source pixel (x * width / side, y * height / side), colours copied unchanged.
QImage stretchNearest(const QImage& source, int side);

}  // namespace sharpline
