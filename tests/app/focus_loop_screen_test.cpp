// Needs a real X display (Xvfb): the whole focusing loop with the simulated camera, the magnifier
// copying the screen and the history keeping its views. Saves a screenshot of the finished run to
// $SHARPLINE_SCREENSHOT (default: focus_loop.png in the working folder).
#include "sharpline_harness.h"
#include "view/frmFocusHistory.h"
#include "view/frmZoomer.h"
#include "view/main_view.h"
#include "view/scrolling_image.h"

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
    void fourTimedShotsReachTheViewAndTheHistory();
};

void FocusLoopScreenTest::fourTimedShotsReachTheViewAndTheHistory() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X display");
    }
    Harness h;
    QTemporaryDir folder;
    h.window->releaseControl().setProgressFactory(makeTransferProgressWindow);
    QVERIFY(h.startAndConnect());
    h.find<QLineEdit>("txtSavePath")->setText(folder.path() + QLatin1Char('/'));
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));

    // A first shot, then the view is scrolled to the middle of the picture.
    auto* release = h.find<QPushButton>("cmdQuickRelease");
    QTest::mousePress(release, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!h.connection().releasePending, 10000);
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

    h.find<QSlider>("Slider1")->setValue(1);
    const QStringList before = callNames();
    QTest::mousePress(h.find<QPushButton>("cmdRelease"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(callNames().count(QStringLiteral("QXUnlockUI")) -
                                     before.count(QStringLiteral("QXUnlockUI")) >=
                                 4,
                             15000);
    QTest::mousePress(h.find<QPushButton>("cmdRelease"), Qt::LeftButton);
    QTRY_VERIFY(!h.connection().releasePending);
    QVERIFY(h.boxes.shown.isEmpty());

    QCOMPARE(view->getHPosition(), hpos);
    QCOMPARE(view->getVPosition(), vpos);
    frmFocusHistory* history = main.historyWindow();
    for (int box = 0; box < 3; ++box) {
        QVERIFY(!history->picture(box).isNull());
    }
    // Each shot is focused differently, so the three magnified views differ.
    QVERIFY(history->picture(0) != history->picture(1));
    QVERIFY(history->picture(1) != history->picture(2));
    QVERIFY(history->picture(0) != history->picture(2));

    QTest::qWait(300);  // let the windows finish painting
    const QString file = qEnvironmentVariableIsSet("SHARPLINE_SCREENSHOT")
                             ? qEnvironmentVariable("SHARPLINE_SCREENSHOT")
                             : QStringLiteral("focus_loop.png");
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(file));
}

QTEST_MAIN(FocusLoopScreenTest)
#include "focus_loop_screen_test.moc"
