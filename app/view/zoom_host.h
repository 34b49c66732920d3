#pragma once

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
};

}  // namespace sharpline
