#pragma once

// Desktop palettes as a platform theme hands them to the application, for the tests of the
// windows' looks.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QStyle>

namespace sharpline::testing {

// A dark desktop's colours, every role set as a desktop theme sets them.
inline QPalette darkDesktop() {
    QPalette dark;
    const struct {
        QPalette::ColorRole role;
        QColor colour;
    } roles[] = {
        {QPalette::Window, QColor(45, 45, 48)},
        {QPalette::WindowText, QColor(220, 220, 220)},
        {QPalette::Base, QColor(30, 30, 32)},
        {QPalette::AlternateBase, QColor(40, 40, 44)},
        {QPalette::Text, QColor(220, 220, 220)},
        {QPalette::Button, QColor(55, 55, 58)},
        {QPalette::ButtonText, QColor(220, 220, 220)},
        {QPalette::BrightText, QColor(255, 90, 90)},
        {QPalette::Light, QColor(80, 80, 84)},
        {QPalette::Midlight, QColor(65, 65, 68)},
        {QPalette::Mid, QColor(40, 40, 42)},
        {QPalette::Dark, QColor(25, 25, 26)},
        {QPalette::Shadow, QColor(0, 0, 0)},
        {QPalette::Highlight, QColor(40, 90, 160)},
        {QPalette::HighlightedText, QColor(240, 240, 240)},
        {QPalette::ToolTipBase, QColor(30, 30, 32)},
        {QPalette::ToolTipText, QColor(220, 220, 220)},
        {QPalette::PlaceholderText, QColor(130, 130, 130)},
        {QPalette::Link, QColor(100, 160, 240)},
        {QPalette::LinkVisited, QColor(160, 120, 220)},
    };
    for (const auto& [role, colour] : roles) {
        dark.setColor(role, colour);
    }
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    }
    return dark;
}

// A light desktop: the style's own colours.
inline QPalette lightDesktop() {
    return QApplication::style()->standardPalette();
}

// Share of the image's pixels that are light (lightness 200 or more): what stays a bright area
// on a dark desktop.
inline double lightShare(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 light = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            light += QColor(line[x]).lightness() >= 200 ? 1 : 0;
        }
    }
    const qint64 all = qint64(rgb.width()) * rgb.height();
    return all > 0 ? double(light) / double(all) : 0.0;
}

// Red or black only: nothing that spoils a dark-adapted eye.
inline bool nightColour(const QColor& colour) {
    return colour.green() == 0 && colour.blue() == 0;
}

}  // namespace sharpline::testing
