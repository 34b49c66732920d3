// Needs a real X display (Xvfb): the whole focusing loop with the simulated camera, the magnifier
// copying the screen and the history keeping its views, checked shot by shot. Saves a screenshot of
// the finished run to $SHARPLINE_SCREENSHOT (default: focus_loop.png in the working folder).
#include "sharpline_harness.h"
#include "shot_identity.h"
#include "view/frmFocusHistory.h"
#include "view/frmZoomer.h"
#include "view/main_view.h"
#include "view/scrolling_image.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

class FocusLoopScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void everyShotReachesTheViewAndTheNewestHistoryBox();
};

void FocusLoopScreenTest::everyShotReachesTheViewAndTheNewestHistoryBox() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X display");
    }
    Harness h;
    qxsimSetFocusSeed(4);  // successive shots are focused clearly differently
    QTemporaryDir folder;
    h.release().setProgressFactory(makeTransferProgressWindow);
    QVERIFY(h.startAndConnect());
    h.find<QLineEdit>("txtSavePath")->setText(folder.path() + QLatin1Char('/'));
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));

    // A first shot, then the view is scrolled to the middle of the picture.
    auto* release = h.find<QPushButton>("cmdQuickRelease");
    QTest::mousePress(release, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!h.release().releasePending(), 10000);
    ScrollingImage* view = h.window->view().ImageDisp();
    QVERIFY(!view->picture().isNull());
    view->centreImage();
    const int hpos = view->getHPosition();
    const int vpos = view->getVPosition();

    MainView& main = h.window->view();
    main.showFocusHistory();
    main.showFocusZoom();
    QVERIFY(QTest::qWaitForWindowExposed(main.zoomWindow()));
    QVERIFY(QTest::qWaitForWindowExposed(main.historyWindow()));
    // Without a window manager every window opens at the screen's corner: set them side by side.
    h.window->move(0, 0);
    main.historyWindow()->move(h.window->frameGeometry().right() + 10, 0);
    main.zoomWindow()->move(main.historyWindow()->frameGeometry().right() + 10, 0);
    // The magnifier looks at the middle of the picture view.
    QCursor::setPos(view->mapToGlobal(view->rect().center()));
    frmFocusHistory* history = main.historyWindow();
    frmZoomer* zoom = main.zoomWindow();

    // Four shots by the space bar, as a photographer focusing would take them.
    for (uint32_t shot = 2; shot <= 5; ++shot) {
        // Typed where the focus is, or at the window when nothing has it (no window manager).
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : h.window.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!h.release().releasePending(), 10000);
        QVERIFY(h.boxes.shown.isEmpty());
        // The view shows the shot the camera just made, where the last one was looked at.
        QCOMPARE(nearestShot(view->picture(), {shot - 1, shot}), shot);
        QCOMPARE(view->getHPosition(), hpos);
        QCOMPARE(view->getVPosition(), vpos);
        // The newest box holds the magnified view of this shot: what the magnifier shows now.
        const int newest = static_cast<int>(shot - 2) % 3;
        QVERIFY(!history->picture(newest).isNull());
        QTRY_COMPARE(history->picture(newest), zoom->view());
        if (shot > 2) {
            QVERIFY(history->picture(newest) != history->picture((newest + 2) % 3));
        }
    }

    const QString file = qEnvironmentVariableIsSet("SHARPLINE_SCREENSHOT")
                             ? qEnvironmentVariable("SHARPLINE_SCREENSHOT")
                             : QStringLiteral("focus_loop.png");
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(file));
}

QTEST_MAIN(FocusLoopScreenTest)
#include "focus_loop_screen_test.moc"
