#pragma once

#include "platform/key_state.h"
#include "platform/pointer.h"
#include "platform/screen_grab.h"
#include "view/zoom_host.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace sharpline::testing {

class FakePointer final : public Pointer {
  public:
    QPoint position() const override { return at; }
    void moveTo(QPoint position) override {
        moves.push_back(position);
        at = position;
    }
    QPoint at{400, 300};
    std::vector<QPoint> moves;
};

// Each key answers a fixed reading until changed.
class FakeKeys final : public ArrowKeyState {
  public:
    quint16 read(ArrowKey key) override {
        const quint16 value = states[static_cast<std::size_t>(key)];
        // A real reading clears the pressed-since bit.
        states[static_cast<std::size_t>(key)] = value & ~kKeyPressedSince;
        return value;
    }
    std::array<quint16, 4> states{};
};

// Answers every grab with an image made by paint (a solid colour per call by default) and records
// the requested areas.
class FakeGrabber final : public ScreenGrabber {
  public:
    QImage grab(const QRect& area) override {
        areas.push_back(area);
        QImage image(area.size(), QImage::Format_RGB32);
        if (paint) {
            paint(image, area);
        } else {
            image.fill(colourOfCall(static_cast<int>(areas.size())));
        }
        return image;
    }
    static QColor colourOfCall(int call) {
        return QColor::fromRgb(10 * call, 255 - call, 7 * call);
    }
    std::function<void(QImage&, const QRect&)> paint;
    std::vector<QRect> areas;
};

class FakeHost final : public ZoomHost {
  public:
    int zoomFactor() const override { return factor; }
    QWidget* releaseButton() const override { return release; }
    void QuickRelease() override { ++releases; }
    int factor = 5;
    QWidget* release = nullptr;
    int releases = 0;
};

}  // namespace sharpline::testing
