#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QDialog;
class QWidget;

namespace sharpline {

// "Help > Keyboard Shortcuts": every key of the window's menu items and shortcuts, read from them
// (so the list never tells of a key that does something else), and the keys and mouse moves
// that no menu shows.
QList<QPair<QString, QString>> keyboardShortcuts(const QWidget* window);
// The list in a window of its own over `window`; it closes itself.
QDialog* showKeyboardShortcuts(QWidget* window);

}  // namespace sharpline
