// "Help > Keyboard Shortcuts" lists the keys that work, and they do what it says.
#include "view/keyboard_help.h"
#include "view/focus_view.h"
#include "view/main_view.h"
#include "view/scrolling_image.h"
#include "view/view_fakes.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace sharpline;
using namespace sharpline::testing;

// Drives a real main view, with fakes for pointer, grabber and keys, inside a real main window.
// One test reads the help text, the other presses listed keys and looks at their effect.
class KeyboardHelpTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void helpListsEveryShortcut();
    void shortcutsDoWhatTheListSays();

  private:
    std::unique_ptr<QMainWindow> window_;
    // Set by init and not deleted here; it may be used only until cleanup destroys the window.
    MainView* view_ = nullptr;
};

void KeyboardHelpTest::init() {
    window_ = std::make_unique<QMainWindow>();
    auto* client = new QWidget;
    // The main window takes ownership of the client widget, so resetting window_ destroys it too.
    window_->setCentralWidget(client);
    view_ = new MainView(client, window_->menuBar(),
                         {std::make_unique<FakePointer>(), std::make_unique<FakeGrabber>(),
                          std::make_unique<FakeKeys>()});
    window_->show();
    window_->activateWindow();
    // Qt delivers shortcuts only to the active window, so being visible is not enough for the key
    // presses.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void KeyboardHelpTest::cleanup() {
    window_.reset();
}

void KeyboardHelpTest::helpListsEveryShortcut() {
    auto* item = window_->findChild<QAction*>(QStringLiteral("mnuKeyboardShortcuts"));
    QVERIFY(item);
    item->trigger();
    auto* dialog = window_->findChild<QDialog*>(QStringLiteral("frmKeyboardShortcuts"));
    // The trigger has already returned while the dialog is visible, so the help must open without
    // blocking the caller.
    QVERIFY(dialog && dialog->isVisible());
    const QString text = dialog->findChild<QLabel*>(QStringLiteral("lblShortcuts"))->text();
    for (const char* listed :
         {"Space", "Release", "Night Mode", "Focus Zoom", "Focus Trend", "Focus History",
          "Next Focus Figure", "Magnifier stronger", "Centre Image", "Move to top left",
          "Picture down by a screen", "Middle button drag", "Arrow keys"}) {
        QVERIFY2(text.contains(QLatin1String(listed)), listed);
    }
    // Every key listed once.
    QStringList keys;
    for (const auto& [key, does] : keyboardShortcuts(window_.get())) {
        // The list is taken from the window itself, and a key found twice is named in the failure
        // message.
        QVERIFY2(!keys.contains(key), qPrintable(key));
        keys.append(key);
    }
}

void KeyboardHelpTest::shortcutsDoWhatTheListSays() {
    QTemporaryDir dir;
    // Keep this picture larger than the view. With scroll maxima of 0 the position checks would
    // hold without any move.
    QImage picture(2400, 1800, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = dir.filePath(QStringLiteral("large.jpg"));
    QVERIFY(picture.save(path));
    QVERIFY(view_->showPicture(path));
    ScrollingImage* image = view_->ImageDisp();
    QTest::keyClick(window_.get(), Qt::Key_3, Qt::ControlModifier);
    // Ctrl+3 goes to the bottom right corner. Positions are negative and count four for each
    // scroll bar unit: a maximum of 100 means -400. Ctrl+7 then returns to the top left, 0 and 0.
    QCOMPARE(image->getHPosition(), -image->model().hs().maximum * 4);
    QCOMPARE(image->getVPosition(), -image->model().vs().maximum * 4);
    QTest::keyClick(window_.get(), Qt::Key_7, Qt::ControlModifier);
    QCOMPARE(QPoint(image->getHPosition(), image->getVPosition()), QPoint(0, 0));

    auto* slider = window_->findChild<QSlider*>(QStringLiteral("ZoomSlider"));
    const int zoom = slider->value();
    QTest::keyClick(window_.get(), Qt::Key_Plus, Qt::ControlModifier);
    // This needs a slider that does not start at its maximum, where one more step would change
    // nothing.
    QCOMPARE(slider->value(), zoom + 1);

    auto* figure = window_->findChild<QComboBox*>(QStringLiteral("cboFigure"));
    const int chosen = figure->currentIndex();
    QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
    // Only a change is required, not a certain entry, so the order of the figures in the box may
    // change without breaking this.
    QVERIFY(figure->currentIndex() != chosen);
}

QTEST_MAIN(KeyboardHelpTest)
#include "keyboard_help_test.moc"
