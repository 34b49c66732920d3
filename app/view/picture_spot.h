#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace sharpline {

// The place on the picture the magnifier last looked at, in picture pixels. The measuring area
// and the history snapshot follow the pointer only while it is over the shown part of the
// picture; on "Release", the other controls or another window they keep the last place on it.
class PictureSpot {
  public:
    // `pointer` and `shown` (the part of the picture on screen) in picture pixels. Returns the
    // spot to use from now on: the pointer when it is on the shown part, else the last one.
    std::optional<QPoint> follow(QPoint pointer, const QRect& shown);
    const std::optional<QPoint>& spot() const { return spot_; }
    // A picture of another size: a place on the old one says nothing about it.
    void pictureSized(QSize picture);

  private:
    std::optional<QPoint> spot_;
    QSize picture_;
};

}  // namespace sharpline
