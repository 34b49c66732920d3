/*
 * Shows a picture in a viewport with two scroll bars. Bar moves, the wheel, middle-button drags
 * and the position calls first change the ScrollModel, which works in twips, and then sync()
 * copies its bar states and rectangles onto the child widgets in pixels. Position is therefore
 * changed in the model, and the widgets' geometry follows from it. Wheel and mouse events that
 * land on the child widgets come back through eventFilter().
 */
#include "view/scrolling_image.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <cmath>

namespace sharpline {

// Scrolling moves this whole widget inside its parent, which clips it, so painting starts at the
// widget's own origin whatever the scroll position.
class ImageElement : public QWidget {
  public:
    explicit ImageElement(QWidget* parent) : QWidget(parent) {}
    void setPicture(const QImage& picture) {
        pixmap_ = QPixmap::fromImage(picture);
        // One picture pixel per device pixel, also on a scaled screen.
        pixmap_.setDevicePixelRatio(devicePixelRatioF());
        update();
    }
    void setOverlay(const QImage& overlay) {
        overlay_ = overlay.isNull() ? QPixmap() : QPixmap::fromImage(overlay);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, pixmap_);  // natural size, never stretched
        if (!overlay_.isNull()) {
            painter.drawPixmap(0, 0, overlay_);
        }
    }

  private:
    QPixmap pixmap_;
    QPixmap overlay_;
};

namespace {

// Rounds to the nearest pixel, where integer division would cut towards zero. A picture scrolled
// by two units lies at -8 twips, and -8 / 15 = -0.53 gives -1, not 0.
int toPixels(int twips) {
    return static_cast<int>(std::lround(twips / double(kTwipsPerPixel)));
}

// Width and height are rounded apart from the position, so scrolling does not make the picture a
// pixel wider or narrower.
QRect toPixels(const QRect& twips) {
    return {toPixels(twips.x()), toPixels(twips.y()), toPixels(twips.width()),
            toPixels(twips.height())};
}

QSize toTwips(QSize pixels) {
    return pixels * kTwipsPerPixel;
}

// Signals stay blocked here: the valueChanged handlers call sync(), which calls this again, and
// setRange() can itself change the value while the update is half done.
void applyBar(QScrollBar* bar, const ScrollBarState& state) {
    const QSignalBlocker blocker(bar);
    // The range goes first because a bar clamps its value to the current range: with an old
    // maximum of 100, a new value of 300 would end up as 100.
    bar->setRange(state.minimum, state.maximum);
    bar->setValue(state.value);
    bar->setEnabled(state.enabled);
}

}  // namespace

QImage crosshairImage() {
    constexpr int kSide = 32;
    constexpr int kCentre = 15;
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb white = qRgb(255, 255, 255);
    for (int i = 1; i <= 29; ++i) {
        // Leaves indices 1 to 12 and 18 to 29, twelve pixels on either side of 15.
        if (i >= 13 && i <= 17) {
            continue;
        }
        image.setPixel(i, kCentre, white);
        image.setPixel(kCentre, i, white);
    }
    return image;
}

ScrollingImage::ScrollingImage(QWidget* parent)
    : QWidget(parent),
      image1_(new ImageElement(this)),
      vs_(new QScrollBar(Qt::Vertical, this)),
      hs_(new QScrollBar(Qt::Horizontal, this)),
      picture1_(new QWidget(this)) {
    image1_->setObjectName(QStringLiteral("Image1"));
    vs_->setObjectName(QStringLiteral("vs"));
    hs_->setObjectName(QStringLiteral("hs"));
    picture1_->setObjectName(QStringLiteral("Picture1"));
    setFocusPolicy(Qt::ClickFocus);
    for (QScrollBar* bar : {vs_, hs_}) {
        bar->setSingleStep(ScrollModel::kSmallChange);
        bar->setPageStep(ScrollModel::kLargeChange);
        bar->setFocusPolicy(Qt::NoFocus);
        // A scroll bar would otherwise take the wheel itself and move by its own step.
        bar->installEventFilter(this);
    }
    // The hot spot (15, 15) is the crossing point of the arms in crosshairImage().
    image1_->setCursor(QCursor(QPixmap::fromImage(crosshairImage()), 15, 15));
    image1_->installEventFilter(this);
    picture1_->setAutoFillBackground(true);
    // The picture lies behind everything, the corner box in front of everything.
    image1_->lower();
    picture1_->raise();

    connect(vs_, &QScrollBar::valueChanged, this, [this](int value) {
        model_.setVValue(value);
        sync();
    });
    connect(hs_, &QScrollBar::valueChanged, this, [this](int value) {
        model_.setHValue(value);
        sync();
    });
    // Qt holds back the resize event of a hidden widget until it is shown, so the children are
    // placed by calling sync() directly.
    resize(toPixels(model_.control().width()), toPixels(model_.control().height()));
    sync();
}

void ScrollingImage::resizeEvent(QResizeEvent* event) {
    model_.resize(toTwips(event->size()));
    sync();
}

void ScrollingImage::wheelEvent(QWheelEvent* event) {
    // Touchpads may report pixels, which are used as they are. Otherwise the angle is scaled,
    // multiplying before dividing so that parts of a notch count: a full notch of 120 gives 60
    // pixels, a quarter notch of 30 gives 15.
    QPoint steps = event->pixelDelta();
    if (steps.isNull()) {
        steps = event->angleDelta() * ScrollModel::kWheelNotchPixels /
                QWheelEvent::DefaultDeltasPerStep;
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        // A delta that already arrives as horizontal is kept when there is no vertical part.
        steps = QPoint(steps.y() != 0 ? steps.y() : steps.x(), 0);
    }
    // The wheel turned away from the user shows what lies above and to the left.
    panBy(-steps);
    event->accept();
}

bool ScrollingImage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel &&
        (watched == vs_ || watched == hs_ || watched == image1_)) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        // True ends the event here, so the child does not handle it a second time.
        return true;
    }
    if (watched != image1_) {
        return QWidget::eventFilter(watched, event);
    }
    // Cast only once the type says it is a mouse event: the picture gets child and paint events
    // too.
    const auto mouse = [event] { return static_cast<const QMouseEvent*>(event); };
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse()->button() == Qt::MiddleButton) {
                // Screen coordinates are used because the picture widget moves under the pointer
                // during the drag, which would shift coordinates local to it.
                panFrom_ = mouse()->globalPosition().toPoint();
                image1_->setCursor(Qt::ClosedHandCursor);
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (panFrom_ && (mouse()->buttons() & Qt::MiddleButton)) {
                const QPoint now = mouse()->globalPosition().toPoint();
                panBy(*panFrom_ - now);  // the picture follows the hand
                // Each move is measured from the last one, so hand movement beyond the picture's
                // reach is not stored up, and turning back moves the picture at once.
                panFrom_ = now;
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (panFrom_ && mouse()->button() == Qt::MiddleButton) {
                panFrom_.reset();
                image1_->setCursor(QCursor(QPixmap::fromImage(crosshairImage()), 15, 15));
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void ScrollingImage::panBy(QPoint pixels) {
    model_.panBy(pixels);
    sync();
}

void ScrollingImage::pageBy(int across, int down) {
    model_.pageBy(across, down);
    sync();
}

// Must follow each change of the model, or the screen keeps showing the old state. It does not
// feed back into the model, since applyBar() blocks the bars' signals.
void ScrollingImage::sync() {
    applyBar(vs_, model_.vs());
    applyBar(hs_, model_.hs());
    vs_->setGeometry(toPixels(model_.vsRect()));
    hs_->setGeometry(toPixels(model_.hsRect()));
    picture1_->setGeometry(toPixels(model_.cornerRect()));
    image1_->setGeometry(toPixels(model_.element()));
}

bool ScrollingImage::SetImage(const QString& Path) {
    QImageReader reader(Path);
    QImage loaded = reader.read();
    if (loaded.isNull()) {
        return false;
    }
    return showPicture(std::move(loaded));
}

bool ScrollingImage::showPicture(QImage picture) {
    if (picture.isNull()) {
        return false;
    }
    picture_ = std::move(picture);
    image1_->setPicture(picture_);
    image1_->setOverlay({});
    // A size set before the control was first shown has not reached the model yet.
    if (model_.control() != toTwips(size())) {
        model_.resize(toTwips(size()));
    }
    // The viewport size must be right by now, because the bar ranges come from how far the picture
    // overhangs it.
    model_.setPicture(toTwips(logicalSize(picture_.size())));
    sync();
    return true;
}

qreal ScrollingImage::pixelRatio() const {
    return image1_->devicePixelRatioF();
}

// Rounds up so that a last partial logical pixel still has room: 1001 picture pixels at a ratio of
// 2 need 501, and 500 would cut off the last column.
QSize ScrollingImage::logicalSize(QSize pictureSize) const {
    const qreal ratio = pixelRatio();
    return {static_cast<int>(std::ceil(pictureSize.width() / ratio)),
            static_cast<int>(std::ceil(pictureSize.height() / ratio))};
}

// The element's own coordinates already include the scroll offset, so only the ratio is left to
// apply. The result is not limited to the picture: a point left of it gives a negative x.
QPoint ScrollingImage::pictureAt(QPoint global) const {
    return (QPointF(image1_->mapFromGlobal(global)) * pixelRatio()).toPoint();
}

// The way back can be off by a pixel on a scaled screen: at a ratio of 2, picture pixel 21 maps to
// 10.5, rounds to 11, and pictureAt() returns 22.
QPoint ScrollingImage::globalOf(QPoint picturePixel) const {
    return image1_->mapToGlobal((QPointF(picturePixel) / pixelRatio()).toPoint());
}

QRect ScrollingImage::pictureRectOf(const QRect& global) const {
    return {pictureAt(global.topLeft()), global.size() * pixelRatio()};
}

QRect ScrollingImage::shownPart() const {
    const QRect viewport(QPoint(0, 0), toPixels(QRect(QPoint(0, 0), model_.viewport())).size());
    // With the element at x = -100, the viewport's left edge is at 100 in the element, which is
    // picture pixel 200 at a ratio of 2.
    const QRect inPicture(image1_->mapFrom(this, viewport.topLeft()), viewport.size());
    const qreal ratio = pixelRatio();
    const QRect scaled(QPoint(qRound(inPicture.x() * ratio), qRound(inPicture.y() * ratio)),
                       inPicture.size() * ratio);
    // Cuts off the empty margin beside a picture smaller than the viewport.
    return scaled.intersected(picture_.rect());
}

void ScrollingImage::setOverlay(const QImage& overlay) {
    image1_->setOverlay(overlay);
}

int ScrollingImage::getVPosition() const {
    return model_.getVPosition();
}
int ScrollingImage::getHPosition() const {
    return model_.getHPosition();
}

// Moves only the picture: the bar keeps its value and the position is not limited to the bar's
// range. Use restorePosition() where both matter.
void ScrollingImage::setHPosition(int hpos) {
    model_.setHPosition(hpos);
    sync();
}

void ScrollingImage::setVPosition(int vpos) {
    model_.setVPosition(vpos);
    sync();
}

void ScrollingImage::restorePosition(int hpos, int vpos) {
    model_.restorePosition(hpos, vpos);
    sync();
}

void ScrollingImage::run(void (ScrollModel::*method)()) {
    (model_.*method)();
    sync();
}

void ScrollingImage::centreImage() {
    run(&ScrollModel::centreImage);
}
void ScrollingImage::BottomRight() {
    run(&ScrollModel::BottomRight);
}
void ScrollingImage::TopLeft() {
    run(&ScrollModel::TopLeft);
}
void ScrollingImage::TopRight() {
    run(&ScrollModel::TopRight);
}
void ScrollingImage::BottomLeft() {
    run(&ScrollModel::BottomLeft);
}
void ScrollingImage::CentreLeft() {
    run(&ScrollModel::CentreLeft);
}
void ScrollingImage::CentreRight() {
    run(&ScrollModel::CentreRight);
}

}  // namespace sharpline
