#include "focus/measuring_area.h"

#include <QSettings>

#include <cmath>

namespace sharpline {
namespace {

// Shares, not pixels: a frame kept by an older version in pixels is not taken for one.
const QString kFrameKey = QStringLiteral("focus/measuringFrameShare");
constexpr int kSmallestSide = 8;

bool isShare(const QRectF& frame) {
    return frame.left() >= 0 && frame.top() >= 0 && frame.right() <= 1 && frame.bottom() <= 1 &&
           frame.width() > 0 && frame.height() > 0;
}

}  // namespace

QRect MeasuringArea::centralQuarter(QSize picture) {
    const int w = picture.width() / 2;
    const int h = picture.height() / 2;
    return {(picture.width() - w) / 2, (picture.height() - h) / 2, w, h};
}

QRect MeasuringArea::areaFor(QSize picture, std::optional<QRect> magnifier) const {
    const QRect bounds(QPoint(0, 0), picture);
    // A magnifier wholly off this picture falls through to the next rule rather than measuring
    // nothing.
    if (magnifier) {
        const QRect shown = magnifier->intersected(bounds);
        if (!shown.isEmpty()) {
            return shown;
        }
    }
    if (const std::optional<QRect> framed = frameOn(picture); framed && !framed->isEmpty()) {
        return framed->intersected(bounds);
    }
    return centralQuarter(picture);
}

std::optional<QRect> MeasuringArea::frameOn(QSize picture) const {
    if (!frame_ || picture.isEmpty()) {
        return std::nullopt;
    }
    // Edges rounded, not sizes: a frame given on a picture comes back on it exactly.
    const auto edge = [](double share, int side) {
        return static_cast<int>(std::lround(share * side));
    };
    const int left = edge(frame_->left(), picture.width());
    const int top = edge(frame_->top(), picture.height());
    return QRect(QPoint(left, top), QPoint(edge(frame_->right(), picture.width()) - 1,
                                           edge(frame_->bottom(), picture.height()) - 1));
}

bool MeasuringArea::setFrame(const QRect& frame, QSize picture) {
    const QRect normal = frame.normalized().intersected(QRect(QPoint(0, 0), picture));
    if (normal.width() < kSmallestSide || normal.height() < kSmallestSide) {
        return false;
    }
    const double w = picture.width();
    const double h = picture.height();
    frame_ = QRectF(normal.x() / w, normal.y() / h, normal.width() / w, normal.height() / h);
    return true;
}

void MeasuringArea::load(const QSettings& settings) {
    const QVariant stored = settings.value(kFrameKey);
    frame_.reset();
    if (stored.canConvert<QRectF>() && isShare(stored.toRectF())) {
        frame_ = stored.toRectF();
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
