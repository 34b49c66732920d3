#include "view/scrolling_image.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>

#include <cmath>

namespace sharpline {

class ImageElement : public QWidget {
  public:
    explicit ImageElement(QWidget* parent) : QWidget(parent) {}
    void setPicture(const QImage& picture) {
        pixmap_ = QPixmap::fromImage(picture);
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

int toPixels(int twips) {
    return static_cast<int>(std::lround(twips / double(kTwipsPerPixel)));
}

QRect toPixels(const QRect& twips) {
    return {toPixels(twips.x()), toPixels(twips.y()), toPixels(twips.width()),
            toPixels(twips.height())};
}

QSize toTwips(QSize pixels) {
    return pixels * kTwipsPerPixel;
}

void applyBar(QScrollBar* bar, const ScrollBarState& state) {
    const QSignalBlocker blocker(bar);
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
    }
    image1_->setCursor(QCursor(QPixmap::fromImage(crosshairImage()), 15, 15));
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
    resize(toPixels(model_.control().width()), toPixels(model_.control().height()));
    sync();
}

void ScrollingImage::resizeEvent(QResizeEvent* event) {
    model_.resize(toTwips(event->size()));
    sync();
}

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
    model_.setPicture(toTwips(picture_.size()));
    sync();
    return true;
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
