/*
 * Copies the screen square around the pointer and shows it enlarged in a box that fills the
 * window. A timer drives the loop: each tick reads the pointer, grabs a square whose side comes
 * from the host's zoom factor, stretches it to the window's width and hands it to the picture box.
 * The host also supplies the square a snapshot falls back on and the button that the space key
 * works. Resizing pulls the window back to the shape the geometry helper asks for.
 */
#include "view/frmZoomer.h"

#include "platform/pointer.h"
#include "platform/screen_grab.h"
#include "view/zoom_geometry.h"
#include "view/zoom_host.h"

#include <QKeyEvent>

#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace sharpline {

// The picture box: shows the last enlarged square from its top-left corner, clipped to the box.
class ZoomPicture : public QWidget {
  public:
    explicit ZoomPicture(QWidget* parent) : QWidget(parent) {
        // paintEvent fills the whole box before it draws, so Qt need not erase the background
        // first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setSquare(QImage square) {
        square_ = std::move(square);
        update();
    }
    QImage view() const { return viewOf(square_); }
    // `square` as the box would show it.
    QImage viewOf(const QImage& square) const {
        QImage out(size(), QImage::Format_RGB32);
        out.fill(palette().color(QPalette::Window));
        QPainter painter(&out);
        painter.drawImage(0, 0, square);
        return out;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.drawImage(0, 0, square_);
    }

  private:
    QImage square_;
};

// The source size is taken from the host before the timer starts, as UpdateZoom grabs nothing
// while it is 0. The first size is 342 x 205 pixels, which resizeEvent then corrects.
frmZoomer::frmZoomer(ZoomHost& host, Pointer& pointer, ScreenGrabber& grabber, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      host_(host),
      pointerDevice_(pointer),
      grabber_(grabber),
      zoomPicture_(new ZoomPicture(this)),
      refreshTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("frmZoomer"));
    zoomPicture_->setObjectName(QStringLiteral("Picture1"));
    refreshTimer_->setObjectName(QStringLiteral("Timer1"));
    setWindowTitle(QStringLiteral("Focus Zoom"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing destroys the window, so its holder must check that it still exists before each use,
    // as MainView does.
    setAttribute(Qt::WA_DeleteOnClose);
    zoomPicture_->setFocusPolicy(Qt::NoFocus);
    InvokeZoom();
    resize(5130 / 15, 3075 / 15);
    connect(refreshTimer_, &QTimer::timeout, this, &frmZoomer::UpdateZoom);
    refreshTimer_->start(100);
}

void frmZoomer::InvokeZoom() {
    sourceSize_ = sourceSizeFor(host_.zoomFactor(), sourceSize_);
}

void frmZoomer::UpdateZoom() {
    pointer_ = pointerDevice_.position();
    const int side = width();
    if (sourceSize_ > 0 && side > 0) {
        // The side counts picture (device) pixels: on a scaled screen fewer screen pixels.
        const int onScreen = std::max(1, qRound(sourceSize_ / devicePixelRatioF()));
        const QRect source(sourceCorner(pointer_, onScreen), QSize(onScreen, onScreen));
        zoomPicture_->setSquare(stretchNearest(grabber_.grab(source), side));
    }
    if (isVisible()) {
        raise();  // to the front without activation
    }
}

QImage frmZoomer::view() const {
    return zoomPicture_->view();
}

QImage frmZoomer::snapshot() {
    // Refreshes first, so the view returned below is that of this moment and not of the last tick.
    UpdateZoom();
    if (const std::optional<QImage> held = host_.heldSquare(sourceSize_)) {
        return zoomPicture_->viewOf(stretchNearest(*held, width()));
    }
    return view();
}

void frmZoomer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize frame = frameGeometry().size() - size();
    // The rule applies to the outer size, so the frame is added before the call and taken off
    // after it. The resize below brings another resize event; the comparison ends this once the
    // size agrees.
    const QSize inner = squareOuterSize(size() + frame) - frame;
    if (inner != size() && inner.isValid()) {
        resize(inner);
    }
    zoomPicture_->setGeometry(QRect(QPoint(0, 0), zoomPictureSize(size())));
}

void frmZoomer::mouseDoubleClickEvent(QMouseEvent* event) {
    InvokeZoom();
    event->accept();
}

void frmZoomer::keyPressEvent(QKeyEvent* event) {
    QWidget* release = host_.releaseButton();
    // A missing or disabled release button leaves the space key without effect here; the event
    // still goes on to QWidget.
    if (event->text() == QLatin1String(" ") && release != nullptr && release->isEnabled()) {
        host_.QuickRelease();
        release->activateWindow();
        release->setFocus(Qt::OtherFocusReason);
    }
    QWidget::keyPressEvent(event);
}

}  // namespace sharpline
