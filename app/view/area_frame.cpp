/*
 * Lays a widget over the picture that draws the set frame and the dashed rectangle of a running
 * drag. Mouse events pass through it to the picture, where it sees them as an event filter. A
 * finished drag is only announced through dragged(); the drawn frame changes when setFrame() is
 * called. Drag points are in widget pixels, the frame and the announced rectangle in picture
 * pixels.
 */
#include "view/area_frame.h"

#include "view/look.h"

#include <QMouseEvent>
#include <QPainter>

namespace sharpline {

AreaFrame::AreaFrame(QWidget* picture) : QWidget(picture) {
    setObjectName(QStringLiteral("AreaFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The filter reports only later resizes, so the first size is taken here.
    setGeometry(picture->rect());
    picture->installEventFilter(this);
    show();
}

void AreaFrame::setFrame(std::optional<QRect> frame) {
    frame_ = frame;
    update();
}

bool AreaFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched != parent()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                dragStart_ = mouse->position().toPoint();
                rubber_ = QRect(*dragStart_, *dragStart_);
            }
            break;
        }
        case QEvent::MouseMove:
            if (dragStart_) {
                // Normalized because a drag may run up or to the left, which would give a negative
                // size.
                rubber_ = QRect(*dragStart_, static_cast<QMouseEvent*>(event)->position().toPoint())
                              .normalized();
                update();
            }
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (dragStart_ && mouse->button() == Qt::LeftButton) {
                const QPoint start = *dragStart_;
                // The drag is over before the signal goes out, so a slot that repaints no longer
                // finds the dashed rectangle.
                dragStart_.reset();
                rubber_ = QRect();
                update();
                // QRect's corners are inclusive; the drag covers start to end exclusive.
                const QPoint end = mouse->position().toPoint();
                // Widget to picture pixels (one picture pixel per device pixel).
                const qreal ratio = devicePixelRatioF();
                const auto px = [ratio](int v) { return qRound(v * ratio); };
                // At ratio 2, a drag from (30, 10) to (10, 20) gives corners (20, 20) and (59,
                // 39), that is 40 x 20 pixels. A click without movement also emits, with an empty
                // rectangle.
                emit dragged(QRect(
                    QPoint(px(std::min(start.x(), end.x())), px(std::min(start.y(), end.y()))),
                    QPoint(px(std::max(start.x(), end.x())) - 1,
                           px(std::max(start.y(), end.y())) - 1)));
            }
            break;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void AreaFrame::paintEvent(QPaintEvent*) {
    // Drawn over the picture, not the window: yellow stands out on any desktop, red at night.
    const QColor colour = currentLook() == Look::Night ? night::kRed : QColor(255, 220, 0);
    QPainter painter(this);
    if (frame_) {
        // The frame is in picture pixels, one per device pixel.
        painter.save();
        painter.scale(1 / devicePixelRatioF(), 1 / devicePixelRatioF());
        // Width 0 is a cosmetic pen, one pixel thick whatever the scale.
        painter.setPen(QPen(colour, 0));
        // drawRect() paints its right and bottom lines one pixel beyond the size given, so the
        // rectangle is shrunk to keep them inside the frame.
        painter.drawRect(frame_->adjusted(0, 0, -1, -1));
        painter.restore();
    }
    if (dragStart_ && !rubber_.isEmpty()) {
        painter.setPen(QPen(colour, 1, Qt::DashLine));
        painter.drawRect(rubber_);
    }
}

}  // namespace sharpline
