/*
 * Turns a box request into a QMessageBox, runs it until the user closes it and maps the pressed
 * button back to a MessageAnswer. The base class's show() has already counted the box and filled
 * in an empty title.
 */
#include "platform/message_box.h"

#include <QMessageBox>

namespace sharpline {

MessageAnswer QtMessageBox::present(const QString& text, MessageIcon icon, const QString& title,
                                    MessageButtons buttons) {
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
        case MessageIcon::None:
            qtIcon = QMessageBox::NoIcon;
            break;
        case MessageIcon::Critical:
            qtIcon = QMessageBox::Critical;
            break;
        case MessageIcon::Exclamation:
            qtIcon = QMessageBox::Warning;
            break;
        case MessageIcon::Information:
            qtIcon = QMessageBox::Information;
            break;
        case MessageIcon::Question:
            qtIcon = QMessageBox::Question;
            break;
    }
    QMessageBox::StandardButtons qtButtons = QMessageBox::Ok;
    switch (buttons) {
        case MessageButtons::Ok:
            qtButtons = QMessageBox::Ok;
            break;
        case MessageButtons::OkCancel:
            qtButtons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case MessageButtons::YesNo:
            qtButtons = QMessageBox::Yes | QMessageBox::No;
            break;
    }
    // The parent is held in a QPointer, so it reads as null once that widget is destroyed and the
    // box then opens without a parent.
    QMessageBox box(qtIcon, title, text, qtButtons, parent_);
    // Escape counts as Cancel in an OkCancel box and as No in a YesNo box, the buttons Qt picks
    // for it.
    switch (box.exec()) {
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        default:
            return MessageAnswer::Ok;
    }
}

}  // namespace sharpline
