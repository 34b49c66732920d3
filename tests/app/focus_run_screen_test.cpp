// Needs a real X display (Xvfb): Find Focus on the simulated camera's star field and a focus stack,
// as the user sees them, with Focus Trend beside the main window. With SHARPLINE_SHOTS_DIR set,
// the screen is saved during and after the run and after the stack.
#include "camera/focus_run.h"
#include "camera/release_harness.h"
#include "view/focus_run_chart.h"
#include "view/focus_view.h"
#include "view/frmFocusTrend.h"
#include "view/frmLiveView.h"

#include <QAction>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

// Does nothing unless the folder is named, so an ordinary run spends no time waiting here. A
// failed save marks the test as failed but returns from this function only; the caller goes on.
void saveScreen(const char* name) {
    const QString folder = qEnvironmentVariable("SHARPLINE_SHOTS_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QTest::qWait(300);  // let the charts finish painting
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') +
                                                                 QLatin1String(name)));
}

}  // namespace

class FocusRunScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void findFocusAndAStackAreShownLive();
};

// One long scenario whose parts build on each other: the stack at the end is laid around the
// position that Find Focus reached, so the two runs cannot change places.
void FocusRunScreenTest::findFocusAndAStackAreShownLive() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X display");
    }
    QStandardPaths::setTestModeEnabled(true);
    // Cleared before the window is built, so that it cannot start from values stored by an earlier
    // run. The clear at the end is not reached when a check fails, which is why this one is needed
    // too.
    QSettings().clear();
    ReleaseHarness h;
    qxsimSetFocusDrive(1, 5000, 0.2, 2);
    qxsimSetFocusMotor(180, 640, 1000, 0.05, 25);
    h.window->liveView().reviewMs = 0;
    FocusRun& run = h.window->focusRun();
    run.settings.settle = std::chrono::milliseconds(60);
    QVERIFY(h.connectWithFolder());
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    h.window->move(0, 0);
    h.find<QAction>("mnuLiveView")->trigger();
    // Triggering the menu does not bring a picture at once. The wait keeps the event loop going
    // until a frame 1024 pixels wide is in the view, ready for the drag below.
    QVERIFY(QTest::qWaitFor([&] { return h.view()->picture().width() == 1024; }, 10000));

    // Star HFR over the star field in the frame's top left.
    auto* chooser = h.find<QComboBox>("cboFigure");
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("Star HFR")));
    QWidget* picture = h.view()->findChild<QWidget*>(QStringLiteral("Image1"));
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(picture, QPoint(440, 260));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(440, 260));

    frmLiveView& live = h.window->liveViewWindow();
    live.show();
    QVERIFY(QTest::qWaitForWindowExposed(&live));
    live.move(10, h.window->frameGeometry().bottom() + 20);

    h.find<QAction>("mnuFindFocus")->trigger();
    QVERIFY(run.running());
    frmFocusTrend* trend = h.window->view().focus().trendWindow();
    QVERIFY(trend != nullptr && trend->runChart() != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    // The trend window gets what a screen 1600 wide leaves beside the main window: with a main
    // window of 900 that is 1600 - 900 - 20 = 680.
    trend->resize(1600 - h.window->frameGeometry().width() - 20, 1000);
    trend->move(h.window->frameGeometry().right() + 10, 0);
    // The second condition ends the wait early if the run stops by itself; the check after it then
    // fails at once instead of after thirty seconds.
    QTRY_VERIFY_WITH_TIMEOUT(run.record().points.size() >= 7 || !run.running(), 30000);
    QVERIFY(run.running());
    saveScreen("find-focus-during.png");

    QSignalSpy ended(&run, &FocusRun::ended);
    QVERIFY(ended.wait(60000));
    const QString sentence = ended.front().front().toString();
    QVERIFY2(sentence.startsWith(QStringLiteral("Focused at")), qPrintable(sentence));
    // Asks the simulator how blurred its picture really is, so the run's own success message is
    // not the only evidence.
    QVERIFY(qxsimBlurRadiusNow() <= 0.5);
    QCOMPARE(run.record().figure, FigureKind::StarHfr);
    QVERIFY(run.record().curve.has_value());
    QCOMPARE(trend->runChart()->errorBars(), int(run.record().points.size()));
    saveScreen("find-focus-after.png");

    // A stack of eight from 200 steps nearer to 200 farther than the focus found.
    const int32_t focused = run.position();
    // Steps are relative to where the focus stands. From 1000, -200 leads to 800 for the near
    // mark, and +400 from there to 1200 for the far mark.
    h.window->liveView().step(-200);
    live.findChild<QPushButton*>(QStringLiteral("cmdMarkNear"))->click();
    h.window->liveView().step(400);
    live.findChild<QPushButton*>(QStringLiteral("cmdMarkFar"))->click();
    QCOMPARE(run.nearMark(), focused - 200);
    QCOMPARE(run.farMark(), focused + 200);
    live.findChild<QSpinBox*>(QStringLiteral("spnShots"))->setValue(8);
    live.findChild<QPushButton*>(QStringLiteral("cmdStackStart"))->click();
    QVERIFY(run.running());
    QTRY_VERIFY_WITH_TIMEOUT(run.record().taken >= 4 || !run.running(), 30000);
    saveScreen("focus-stack-during.png");
    QVERIFY(ended.wait(60000));
    // The spy has collected both runs by now: the front entry is still the Find Focus sentence,
    // the back one belongs to the stack.
    const QString stacked = ended.back().front().toString();
    QVERIFY2(stacked.startsWith(QStringLiteral("Focus stack complete")), qPrintable(stacked));
    QCOMPARE(run.record().taken, 8);
    saveScreen("focus-stack-after.png");
    QSettings().clear();
}

QTEST_MAIN(FocusRunScreenTest)
#include "focus_run_screen_test.moc"
