/*
 * Remembers the last pointer position inside the shown area and forgets it when the picture's size
 * changes.
 */
#include "view/picture_spot.h"

namespace sharpline {

std::optional<QPoint> PictureSpot::follow(QPoint pointer, const QRect& shown) {
    if (shown.contains(pointer)) {
        spot_ = pointer;
    }
    return spot_;
}

void PictureSpot::pictureSized(QSize picture) {
    if (picture != picture_) {
        picture_ = picture;
        spot_.reset();
    }
}

}  // namespace sharpline
