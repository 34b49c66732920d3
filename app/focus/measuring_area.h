#pragma once

#include <QRect>
#include <QSize>

#include <optional>

class QSettings;

namespace sharpline {

// Which part of a picture the focus figures measure. While the "Focus Zoom" window is open it is
// the square the magnifier shows; otherwise the frame the user dragged on the picture, kept in
// picture pixels across shots and sessions; without a frame, the central quarter.
class MeasuringArea {
  public:
    // The area for a picture of `picture` size. `magnifier` is the magnifier's square in picture
    // pixels when that window is open. Always inside the picture; empty only for an empty one.
    QRect areaFor(QSize picture, std::optional<QRect> magnifier) const;

    // A dragged frame, corners in any order. A drag too small to show anything (a click) leaves
    // the frame as it was and returns false.
    bool setFrame(const QRect& frame);
    // Back to the central quarter.
    void reset() { frame_.reset(); }
    const std::optional<QRect>& frame() const { return frame_; }

    static QRect centralQuarter(QSize picture);

    void load(const QSettings& settings);
    void save(QSettings& settings) const;

  private:
    std::optional<QRect> frame_;
};

}  // namespace sharpline
