#include "view/night_mode.h"

#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QLegend>
#include <QSettings>

#include <algorithm>

namespace sharpline {
namespace {

const QString kNightKey = QStringLiteral("view/nightMode");
const char* const kNightProperty = "sharplineNight";

// Dim reds only: a bright or any non-red light spoils the dark-adapted eye.
const QColor kBlack(0, 0, 0);
const QColor kRed(200, 0, 0);
const QColor kDimRed(110, 0, 0);
const QColor kDarkRed(45, 0, 0);

// Menus, tool tips and the widgets a style paints in its own colours follow the palette only
// partly: the sheet makes them red on black too.
const QString kNightSheet = QStringLiteral(
    "QWidget { background-color: black; color: rgb(200, 0, 0); }"
    "QMenu, QMenuBar, QToolTip { background-color: black; color: rgb(200, 0, 0);"
    " border: 1px solid rgb(110, 0, 0); }"
    "QMenu::item:selected, QMenuBar::item:selected { background-color: rgb(60, 0, 0); }"
    "QPushButton, QComboBox, QLineEdit, QPlainTextEdit { border: 1px solid rgb(110, 0, 0); }"
    "QPushButton:disabled, QCheckBox:disabled, QLabel:disabled { color: rgb(80, 0, 0); }");

}  // namespace

NightMode::NightMode(QObject* parent) : QObject(parent), day_(QApplication::palette()) {
    on_ = QSettings().value(kNightKey, false).toBool();
    if (on_) {
        apply();
    }
}

QPalette NightMode::palette() {
    QPalette night;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        night.setColor(group, QPalette::Window, kBlack);
        night.setColor(group, QPalette::WindowText, kRed);
        night.setColor(group, QPalette::Base, kBlack);
        night.setColor(group, QPalette::AlternateBase, kDarkRed);
        night.setColor(group, QPalette::Text, kRed);
        night.setColor(group, QPalette::Button, kDarkRed);
        night.setColor(group, QPalette::ButtonText, kRed);
        night.setColor(group, QPalette::BrightText, kRed);
        night.setColor(group, QPalette::Highlight, kDimRed);
        night.setColor(group, QPalette::HighlightedText, kBlack);
        night.setColor(group, QPalette::ToolTipBase, kBlack);
        night.setColor(group, QPalette::ToolTipText, kRed);
        night.setColor(group, QPalette::PlaceholderText, kDimRed);
        night.setColor(group, QPalette::Light, kDimRed);
        night.setColor(group, QPalette::Midlight, kDarkRed);
        night.setColor(group, QPalette::Mid, kDarkRed);
        night.setColor(group, QPalette::Dark, kDarkRed);
        night.setColor(group, QPalette::Shadow, kBlack);
        night.setColor(group, QPalette::Link, kRed);
    }
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Shadow}) {
        night.setColor(QPalette::Disabled, role, kBlack);
    }
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText}) {
        night.setColor(QPalette::Disabled, role, QColor(80, 0, 0));
    }
    return night;
}

bool NightMode::active() {
    return qApp != nullptr && qApp->property(kNightProperty).toBool();
}

void NightMode::setOn(bool on) {
    if (on == on_) {
        return;
    }
    on_ = on;
    QSettings().setValue(kNightKey, on_);
    apply();
    emit toggled(on_);
}

void NightMode::apply() {
    qApp->setProperty(kNightProperty, on_);
    qApp->setPalette(on_ ? palette() : day_);
    qApp->setStyleSheet(on_ ? kNightSheet : QString());
}

QColor NightMode::seriesColour(const QColor& day) {
    if (!active()) {
        return day;
    }
    // Lighter series stay told apart by their lightness alone.
    return QColor(std::clamp(60 + day.lightness(), 90, 255), 0, 0);
}

void NightMode::styleChart(QChart* chart) {
    const bool night = active();
    // By day the plot follows the desktop: dark on a dark desktop. Qt 6.4 names no colour
    // scheme, so the window colour's lightness tells; a desktop change reaches the plot as a
    // palette change.
    const bool dark = !night && qApp != nullptr &&
                      QApplication::palette().color(QPalette::Window).lightness() < 128;
    const QColor ground = night ? kBlack : dark ? QColor(37, 37, 38) : QColor(Qt::white);
    const QColor ink = night ? kRed : dark ? QColor(230, 230, 230) : QColor(Qt::black);
    chart->setBackgroundBrush(ground);
    chart->setPlotAreaBackgroundBrush(ground);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setTitleBrush(ink);
    chart->legend()->setLabelColor(ink);
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setLabelsColor(ink);
        axis->setTitleBrush(ink);
        axis->setLinePenColor(night ? kDimRed : QColor(Qt::darkGray));
        axis->setGridLineColor(night  ? kDarkRed
                               : dark ? QColor(70, 70, 72)
                                      : QColor(225, 225, 225));
    }
}

}  // namespace sharpline
