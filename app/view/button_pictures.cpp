#include "view/button_pictures.h"

#include <QPainter>

namespace sharpline {
namespace {

constexpr int kCell = 8;  // inner side of a cell; grid lines are one pixel wide

// Lines, plain areas and the marked area (the chosen cell, the title bars) of a picture, and
// the magnifier's glass and handle.
struct PictureColours {
    QColor line, area, mark, glass, handle;
};

PictureColours colours(Look look) {
    switch (look) {
        case Look::Night:
            return {night::kBlack, night::kDarkRed, night::kRed, night::kDarkRed, night::kDimRed};
        case Look::Dark:
            // No white areas on a dark button; the lines stay seen against it.
            return {QColor(15, 15, 15), QColor(105, 105, 110), QColor(70, 130, 255),
                    QColor(60, 80, 110), QColor(170, 110, 50)};
        case Look::Light:
            break;
    }
    return {Qt::black, Qt::white, QColor(0, 0, 255), QColor(200, 230, 255), QColor(120, 70, 20)};
}

// The magnifier's rim is the picture's outline against the button: it must stand out there.
QColor rimColour(Look look) {
    switch (look) {
        case Look::Night:
            return night::kRed;
        case Look::Dark:
            return QColor(190, 190, 190);
        case Look::Light:
            break;
    }
    return Qt::black;
}

}  // namespace

QRect positionCell(int row, int column) {
    return {2 + column * (kCell + 1), 2 + row * (kCell + 1), kCell, kCell};
}

QImage positionPicture(int row, int column, Look look) {
    const PictureColours ink = colours(look);
    QImage image(29, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(1, 1, 3 * (kCell + 1) + 1, 3 * (kCell + 1) + 1), ink.line);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            painter.fillRect(positionCell(r, c), (r == row && c == column) ? ink.mark : ink.area);
        }
    }
    return image;
}

QImage historyPicture(Look look) {
    const PictureColours ink = colours(look);
    QImage image(25, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const int top : {1, 12}) {
        const QRect frame(2, top, 20, 10);
        painter.fillRect(frame, ink.area);
        painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 3), ink.mark);
        painter.setPen(rimColour(look));
        painter.drawRect(frame);
    }
    return image;
}

QImage magnifierPicture(Look look) {
    const PictureColours ink = colours(look);
    QImage image(25, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rim is two fills, not a stroke: an antialiased stroke makes enough spans for Qt to
    // split its fill over Qt's own thread pool, for a 25 x 20 picture.
    painter.setPen(Qt::NoPen);
    painter.setBrush(rimColour(look));
    painter.drawEllipse(QRectF(5, 0, 13, 13));
    painter.setBrush(ink.glass);
    painter.drawEllipse(QRectF(7, 2, 9, 9));
    painter.setPen(QPen(ink.handle, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(9, 12), QPointF(4, 18));
    return image;
}

}  // namespace sharpline
