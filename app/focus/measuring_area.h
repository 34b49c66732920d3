#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

class QSettings;

namespace sharpline {

// Which part of a picture the focus figures measure. While the "Focus Zoom" window is open it is
// the square the magnifier shows; otherwise the frame the user dragged on the picture, kept as a
// share of the picture's width and height (so it covers the same part of the scene at another
// size setting) across shots and sessions; without a frame, the central quarter.
class MeasuringArea {
  public:
    // The area for a picture of `picture` size. `magnifier` is the magnifier's square in picture
    // pixels when that window is open. Always inside the picture; empty only for an empty one.
    QRect areaFor(QSize picture, std::optional<QRect> magnifier) const;

    // A frame dragged on a picture of `picture` size, corners in any order. A drag too small to
    // show anything (a click) leaves the frame as it was and returns false.
    bool setFrame(const QRect& frame, QSize picture);
    // Back to the central quarter.
    void reset() { frame_.reset(); }
    bool hasFrame() const { return frame_.has_value(); }
    // The frame on a picture of `picture` size; none without a frame or a picture.
    std::optional<QRect> frameOn(QSize picture) const;

    static QRect centralQuarter(QSize picture);

    void load(const QSettings& settings);
    void save(QSettings& settings) const;

  private:
    std::optional<QRectF> frame_;  // shares of the picture's width and height
};

}  // namespace sharpline
