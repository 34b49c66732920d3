#include "focus/measuring_area.h"

#include <QSettings>

namespace sharpline {
namespace {

const QString kFrameKey = QStringLiteral("focus/measuringFrame");
constexpr int kSmallestSide = 8;

}  // namespace

QRect MeasuringArea::centralQuarter(QSize picture) {
    const int w = picture.width() / 2;
    const int h = picture.height() / 2;
    return {(picture.width() - w) / 2, (picture.height() - h) / 2, w, h};
}

QRect MeasuringArea::areaFor(QSize picture, std::optional<QRect> magnifier) const {
    const QRect bounds(QPoint(0, 0), picture);
    // A magnifier or a frame wholly off this picture (a smaller size setting) falls through to
    // the next rule rather than measuring nothing.
    if (magnifier) {
        const QRect shown = magnifier->intersected(bounds);
        if (!shown.isEmpty()) {
            return shown;
        }
    }
    if (frame_) {
        const QRect framed = frame_->intersected(bounds);
        if (!framed.isEmpty()) {
            return framed;
        }
    }
    return centralQuarter(picture);
}

bool MeasuringArea::setFrame(const QRect& frame) {
    const QRect normal = frame.normalized();
    if (normal.width() < kSmallestSide || normal.height() < kSmallestSide) {
        return false;
    }
    frame_ = normal;
    return true;
}

void MeasuringArea::load(const QSettings& settings) {
    const QVariant stored = settings.value(kFrameKey);
    frame_.reset();
    if (stored.canConvert<QRect>()) {
        setFrame(stored.toRect());
    }
}

void MeasuringArea::save(QSettings& settings) const {
    if (frame_) {
        settings.setValue(kFrameKey, *frame_);
    } else {
        settings.remove(kFrameKey);
    }
}

}  // namespace sharpline
