#include "platform/screen_grab.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace sharpline {
namespace {

class QtScreenGrabber final : public ScreenGrabber {
  public:
    QImage grab(const QRect& area) override {
        // In device pixels: on a scaled screen the copy keeps every pixel the screen has.
        const QScreen* primary = QGuiApplication::primaryScreen();
        const qreal ratio = primary != nullptr ? primary->devicePixelRatio() : 1.0;
        QImage out(area.size() * ratio, QImage::Format_RGB32);
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::black);
        // The window system refuses a copy that reaches past the screen, so copy only the part
        // that lies on each screen and leave the rest black.
        QPainter painter(&out);
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect screenArea = screen->geometry();
            const QRect part = area.intersected(screenArea);
            if (part.isEmpty()) {
                continue;
            }
            const QPoint local = part.topLeft() - screenArea.topLeft();
            const QPixmap shot =
                screen->grabWindow(0, local.x(), local.y(), part.width(), part.height());
            painter.drawPixmap(part.topLeft() - area.topLeft(), shot);
        }
        return out;
    }
};

}  // namespace

std::unique_ptr<ScreenGrabber> makeScreenGrabber() {
    return std::make_unique<QtScreenGrabber>();
}

}  // namespace sharpline
