#include "view/release_key_filter.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace sharpline {
namespace {

bool isEditableText(const QWidget* widget) {
    const auto* field = qobject_cast<const QLineEdit*>(widget);
    return field != nullptr && !field->isReadOnly();
}

bool isSpace(const QKeyEvent* key) {
    return key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == 0;
}

}  // namespace

ReleaseKeyFilter::ReleaseKeyFilter(QWidget* mainWindow, std::function<void()> release)
    : QObject(mainWindow), mainWindow_(mainWindow), release_(std::move(release)) {}

bool ReleaseKeyFilter::ownWindow(const QWidget* window) const {
    if (window == mainWindow_) {
        return true;
    }
    if (window == nullptr || qobject_cast<const QDialog*>(window) != nullptr ||
        window->windowType() == Qt::Popup || window->parentWidget() == nullptr) {
        return false;
    }
    return window->parentWidget()->window() == mainWindow_;
}

bool ReleaseKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn && isEditableText(qobject_cast<QWidget*>(watched))) {
        // Only a click says the user means to type: Qt hands the focus on with the Tab reason
        // too when the focused control becomes disabled.
        const bool clicked = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
        typingIn_ = clicked ? static_cast<QWidget*>(watched) : nullptr;
        return false;
    }
    if (type == QEvent::FocusOut && watched == typingIn_) {
        typingIn_ = nullptr;
        return false;
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType()) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    if (!isSpace(key) || !ownWindow(widget->window())) {
        return false;
    }
    // A key event visits the widget it was sent to and then its parents: act on the first visit
    // only, which is the focus widget, or the window itself when nothing has focus.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != widget->window()) {
        focus = widget->window();
    }
    if (widget != focus || widget == typingIn_) {
        return false;
    }
    if (type == QEvent::KeyPress && !key->isAutoRepeat() && release_) {
        release_();
    }
    return true;  // press and release alike: no control sees this space
}

}  // namespace sharpline
