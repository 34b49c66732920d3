#include "view/night_mode.h"

#include "view/look.h"

#include <QApplication>
#include <QEvent>
#include <QSettings>

// The night sheet's pictures live in the static core: its programs must register them.
static void registerNightPictures() {
    Q_INIT_RESOURCE(night);
}

namespace sharpline {
namespace {

using namespace night;

const QString kNightKey = QStringLiteral("view/nightMode");
const char* const kNightProperty = "sharplineNight";
const QColor kDisabledRed(80, 0, 0);

// Menus, tool tips and the widgets a style paints in its own colours follow the palette only
// partly: the sheet makes them red on black too.
const QString kNightSheet = QStringLiteral(
    "QWidget { background-color: black; color: rgb(200, 0, 0); }"
    "QMenu, QMenuBar, QToolTip { background-color: black; color: rgb(200, 0, 0);"
    " border: 1px solid rgb(110, 0, 0); }"
    "QMenu::item:selected, QMenuBar::item:selected { background-color: rgb(60, 0, 0); }"
    "QPushButton, QComboBox, QLineEdit, QPlainTextEdit { border: 1px solid rgb(110, 0, 0); }"
    // A sheet's list arrow is wider than the style's, and the list's size hint keeps no room
    // for it, so names lost their last letters: a narrow drop-down with a red arrow of its own,
    // and in the status bar, which sizes its list by that hint, room kept in the padding.
    "QComboBox { padding-left: 1px; }"
    "QComboBox::drop-down { width: 12px; border: none; }"
    "QComboBox::down-arrow { image: url(:/night/down_arrow.png); }"
    "QComboBox::down-arrow:disabled { image: url(:/night/down_arrow_disabled.png); }"
    "QStatusBar QComboBox { padding: 0px 14px 0px 2px; }"
    "QPushButton:disabled, QCheckBox:disabled, QLabel:disabled { color: rgb(80, 0, 0); }");

QColor nightRole(QPalette::ColorGroup group, QPalette::ColorRole role) {
    switch (role) {
        case QPalette::WindowText:
        case QPalette::Text:
        case QPalette::ButtonText:
        case QPalette::BrightText:
            return group == QPalette::Disabled ? kDisabledRed : kRed;
        case QPalette::ToolTipText:
        case QPalette::Link:
            return kRed;
        case QPalette::Highlight:
        case QPalette::Light:
        case QPalette::PlaceholderText:
        case QPalette::LinkVisited:
            return kDimRed;
        case QPalette::Button:
            return group == QPalette::Disabled ? kBlack : kDarkRed;
        case QPalette::AlternateBase:
        case QPalette::Midlight:
        case QPalette::Mid:
        case QPalette::Dark:
            return kDarkRed;
        default:
            return kBlack;
    }
}

}  // namespace

NightMode::NightMode(QObject* parent) : QObject(parent) {
    static const bool registered = (registerNightPictures(), true);
    (void)registered;
    if (QCoreApplication::testAttribute(Qt::AA_SetPalette) &&
        QApplication::palette() != palette()) {
        desktop_ = QApplication::palette();
    }
    qApp->installEventFilter(this);
    on_ = QSettings().value(kNightKey, false).toBool();
    if (on_) {
        apply();
    }
}

// Every role of every group: a platform theme's colours fill in only the roles a palette
// leaves open, so none is left open.
QPalette NightMode::palette() {
    QPalette night;
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (role != QPalette::NoRole) {
                const auto colourRole = static_cast<QPalette::ColorRole>(role);
                night.setColor(group, colourRole, nightRole(group, colourRole));
            }
        }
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
    applying_ = true;
    qApp->setProperty(kNightProperty, on_);
    // An empty palette gives the application back the platform theme's current colours.
    QApplication::setPalette(on_ ? palette() : desktop_.value_or(QPalette()));
    qApp->setStyleSheet(on_ ? kNightSheet : QString());
    applying_ = false;
}

bool NightMode::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !applying_) {
        desktopChanged();
    }
    return QObject::eventFilter(watched, event);
}

void NightMode::desktopChanged() {
    const QPalette now = QApplication::palette();
    if (now == palette()) {
        return;  // night mode's own, set by another of its kind
    }
    if (QCoreApplication::testAttribute(Qt::AA_SetPalette)) {
        desktop_ = now;
    } else {
        desktop_.reset();
    }
    if (on_) {
        apply();  // the night stays: the desktop's colours wait for day
    }
}

}  // namespace sharpline
