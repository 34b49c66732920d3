// Needs a real X display (Xvfb) and runs a window manager on it: the space bar after a real modal
// box, dismissed with space, hands the focus back to the main window.
#include "camera/release_control.h"
#include "sharpline_harness.h"
#include "window_manager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

class SpaceReleaseScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void boxDismissedWithSpaceLeavesThePathAlone();
};

void SpaceReleaseScreenTest::boxDismissedWithSpaceLeavesThePathAlone() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X display");
    }
    WindowManager manager;
    if (!manager.started()) {
        QSKIP("needs openbox");
    }
    Harness h;
    QTemporaryDir folder;
    QVERIFY(h.startAndConnect());
    auto* path = h.find<QLineEdit>("txtSavePath");
    const QString chosen = folder.path() + QLatin1Char('/');
    path->setText(chosen);
    h.window->show();
    h.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get(), 20000));
    // Interval shooting, started with the mouse: "Start Timer" has the focus when the camera
    // goes; the disconnect disables it and Qt hands the focus on down the tab order.
    h.find<QSlider>("Slider1")->setValue(15);
    auto* timer = h.find<QPushButton>("cmdRelease");
    QTest::mouseClick(timer, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), timer);

    // Every box is a real modal box here, over the window, closed by a space as a user would.
    h.boxes.whileShown = [&h] {
        const Shown& shown = h.boxes.shown.last();
        QMessageBox box(QMessageBox::Critical, shown.title, shown.text, QMessageBox::Ok,
                        h.window.get());
        // Typed once the box has the keyboard; closed by hand should it never get it.
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, &box, [&box] {
            if (box.isActiveWindow() && QApplication::focusWidget() != nullptr) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            }
        });
        typist.start(50);
        QTimer::singleShot(10000, &box, [&box] { box.done(-1); });
        QCOMPARE(box.exec(), int(QMessageBox::Ok));
    };
    qxsimLoseCamera(0);
    QTRY_COMPARE_WITH_TIMEOUT(h.boxes.shown.size(), 1, 5000);
    QCOMPARE(h.boxes.shown.first().text, QStringLiteral("Camera is no longer available."));
    QTRY_VERIFY(QTest::qWaitForWindowActive(h.window.get(), 20000));
    QVERIFY(QApplication::focusWidget() != path);

    // The next spaces, wherever the focus went, leave the path as it was.
    for (int i = 0; i < 2; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : h.window.get(), Qt::Key_Space);
    }
    QCOMPARE(path->text(), chosen);
    QCOMPARE(h.boxes.shown.size(), 1);
}

QTEST_MAIN(SpaceReleaseScreenTest)
#include "space_release_screen_test.moc"
