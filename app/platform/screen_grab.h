#pragma once

#include <QImage>
#include <QRect>

#include <memory>

namespace sharpline {

// Copies a rectangle of the screen, in screen pixels.
class ScreenGrabber {
  public:
    virtual ~ScreenGrabber() = default;
    // Always returns an image of area.size(); parts that lie on no screen are black.
    virtual QImage grab(const QRect& area) = 0;
};

std::unique_ptr<ScreenGrabber> makeScreenGrabber();

}  // namespace sharpline
