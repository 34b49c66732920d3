#include "view/button_pictures.h"

#include <QPainter>

namespace sharpline {
namespace {

constexpr int kCell = 8;  // inner side of a cell; grid lines are one pixel wide
constexpr QRgb kBlue = 0xff0000ff;

}  // namespace

QRect positionCell(int row, int column) {
    return {2 + column * (kCell + 1), 2 + row * (kCell + 1), kCell, kCell};
}

QImage positionPicture(int row, int column) {
    QImage image(29, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(1, 1, 3 * (kCell + 1) + 1, 3 * (kCell + 1) + 1), Qt::black);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            painter.fillRect(positionCell(r, c),
                             (r == row && c == column) ? QColor(kBlue) : QColor(Qt::white));
        }
    }
    return image;
}

QImage historyPicture() {
    QImage image(25, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const int top : {1, 12}) {
        const QRect frame(2, top, 20, 10);
        painter.fillRect(frame, Qt::white);
        painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 3), QColor(kBlue));
        painter.setPen(Qt::black);
        painter.drawRect(frame);
    }
    return image;
}

QImage magnifierPicture() {
    QImage image(25, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(QColor(200, 230, 255));
    painter.drawEllipse(QRectF(6, 1, 11, 11));
    painter.setPen(QPen(QColor(120, 70, 20), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(9, 12), QPointF(4, 18));
    return image;
}

}  // namespace sharpline
