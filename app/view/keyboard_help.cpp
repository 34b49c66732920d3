/*
 * Builds the list of keys for the help window and shows it. The rows start with fixed texts, then
 * come the window's actions and its QShortcut objects; the dialog turns them into an HTML table in
 * a label. Because the list is gathered at each call, it follows what the window holds at that
 * moment.
 */
#include "view/keyboard_help.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

namespace sharpline {

QList<QPair<QString, QString>> keyboardShortcuts(const QWidget* window) {
    QList<QPair<QString, QString>> rows = {
        {QStringLiteral("Space"), QStringLiteral("Release (in any Sharpline window)")},
        {QStringLiteral("Arrow keys"), QStringLiteral("Nudge the pointer by one step")},
        {QStringLiteral("Wheel, Shift+Wheel"), QStringLiteral("Scroll the picture, across")},
        {QStringLiteral("Middle button drag"), QStringLiteral("Pan the picture")},
        {QStringLiteral("Left button drag"), QStringLiteral("Draw the measuring frame")},
    };
    // The search goes through all levels of children, so it reaches actions inside menus too.
    for (const QAction* action : window->findChildren<QAction*>()) {
        if (!action->shortcut().isEmpty()) {
            // The ampersand only marks the menu's access key: "&Focus History" is listed as "Focus
            // History".
            rows.append({action->shortcut().toString(QKeySequence::NativeText),
                         QString(action->text()).remove(QLatin1Char('&'))});
        }
    }
    // A QShortcut has no text of its own, so its whatsThis serves as the description; whoever
    // creates one has to set it.
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        rows.append({shortcut->key().toString(QKeySequence::NativeText), shortcut->whatsThis()});
    }
    return rows;
}

QDialog* showKeyboardShortcuts(QWidget* window) {
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("frmKeyboardShortcuts"));
    dialog->setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QString table = QStringLiteral("<table cellspacing=\"4\">");
    for (const auto& [keys, does] : keyboardShortcuts(window)) {
        // Escaped because the label reads the table as HTML, where a key such as "<" would be
        // taken for markup.
        table += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                     .arg(keys.toHtmlEscaped(), does.toHtmlEscaped());
    }
    table += QStringLiteral("</table>");
    auto* layout = new QVBoxLayout(dialog);
    auto* list = new QLabel(table, dialog);
    list->setObjectName(QStringLiteral("lblShortcuts"));
    layout->addWidget(list);
    // Does not wait for the user; the returned pointer holds only until the dialog is closed.
    dialog->show();
    return dialog;
}

}  // namespace sharpline
