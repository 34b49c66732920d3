#pragma once

#include <QImage>

#include <optional>

class QWidget;

namespace sharpline {

// What the magnifier needs from the main window.
class ZoomHost {
  public:
    virtual ~ZoomHost() = default;
    // iZoomFactor: 1 (weakest) to 9 (strongest).
    virtual int zoomFactor() const = 0;
    // The main window's "Release" button; null when there is none.
    virtual QWidget* releaseButton() const = 0;
    // The same as a left-button mouse-down on "Release".
    virtual void QuickRelease() = 0;
    // The picture square of `side` picture pixels a history snapshot keeps while the pointer is
    // off the picture (the last place on it); none while the pointer is on it.
    virtual std::optional<QImage> heldSquare(int side) {
        static_cast<void>(side);
        return std::nullopt;
    }
};

}  // namespace sharpline
