/*
 * Passes a window's geometry, frame margins and free screen area to MainLayout::fitToScreen and
 * applies the rectangle it returns. ScreenFitter runs this from an event filter that removes
 * itself once the frame margins are non-zero.
 */
#include "view/screen_fit.h"

#include "view/main_layout.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace sharpline {

void fitWindowToScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (screen == nullptr) {
        return;
    }
    const QMargins frame =
        window->windowHandle() != nullptr ? window->windowHandle()->frameMargins() : QMargins();
    const QRect fitted =
        MainLayout::fitToScreen(window->geometry(), frame, screen->availableGeometry());
    window->resize(fitted.size());
    // geometry() leaves the frame out, but move() places the frame's corner: with margins of 8
    // left and 30 top, a fitted corner at (8, 30) means moving to (0, 0).
    window->move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}

ScreenFitter::ScreenFitter(QWidget* window, std::function<void()> fit)
    : QObject(window), window_(window), fit_(std::move(fit)) {
    if (!fit_) {
        fit_ = [window] { fitWindowToScreen(window); };
    }
    window_->installEventFilter(this);
}

void ScreenFitter::fitNow() {
    if (fitting_) {
        return;  // the resize and move of the fit come back here
    }
    fitting_ = true;
    fit_();
    fitting_ = false;
}

bool ScreenFitter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == window_ && window_->isVisible() &&
        (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)) {
        const QWindow* handle = window_->windowHandle();
        if (handle != nullptr && !handle->frameMargins().isNull()) {
            // The fit below still runs once with the real margins; later moves and resizes are
            // left alone.
            window_->removeEventFilter(this);
        }
        fitNow();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace sharpline
