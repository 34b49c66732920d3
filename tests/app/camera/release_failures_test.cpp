// Failed releases and fetches of the main window against the simulated camera: the boxes
// shown, the pictures kept, the run stopped.
#include "camera/camera_settings.h"
#include "camera/release_control.h"
#include "release_harness.h"
#include "shot_identity.h"
#include "view/frmFocusHistory.h"
#include "view/frmZoomer.h"
#include "view/main_view.h"

#include <QCursor>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

using namespace sharpline;
using namespace sharpline::testing;

class ReleaseFailuresTest : public QObject {
    Q_OBJECT
  private slots:
    void transferFailingWithNoDataEndsSilently();
    void failuresShowTheirBoxes_data();
    void failuresShowTheirBoxes();
    void failedFetchStopsTheRunAndKeepsThePicture();
    void intervalShootingAfterAFailure_data();
    void intervalShootingAfterAFailure();
    void unusableSaveFolderStopsIntervalShooting();
    void newestShotIsShownAfterAFailedRun_data();
    void newestShotIsShownAfterAFailedRun();
    void unusableSaveFolderKeepsTheShotInTheCamera_data();
    void unusableSaveFolderKeepsTheShotInTheCamera();
    void fullDiskKeepsThePreviousPicture();
    void cameraLostDuringAFetchShowsOneBox();
    void smallerPictureIsRestoredInsideTheView();
    void newestHistoryBoxShowsTheNewestPicture();
};

void ReleaseFailuresTest::transferFailingWithNoDataEndsSilently() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    qxsimFailFunction("QXGetReleasedData", 0x20005, 0, -1);
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QTRY_COMPARE(countOf(callNames(), "QXGetReleasedData"), 1);
    QTRY_COMPARE(countOf(callNames(), "QXUnlockUI"), 1);
    QVERIFY(h.boxes.shown.isEmpty());
    QVERIFY(h.view()->picture().isNull());
    // Nothing is left to wait for: the interval timer's next tick releases again.
    QVERIFY(!h.release().releasePending());
    h.release().intervalTick();
    QCOMPARE(countOf(callNames(), "QXRelease"), 2);
    // The progress of the failed run stays held until the next run.
    QVERIFY(h.release().transferProgress() != nullptr);
}

void ReleaseFailuresTest::failuresShowTheirBoxes_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("release") << "QXRelease" << 0x2000F << releaseError(QStringLiteral("2000F"));
    QTest::newRow("lock") << "QXLockUI" << 0x8 << transferError(QStringLiteral("8"));
    QTest::newRow("fetch") << "QXGetReleasedData" << int(0x8000000D)
                           << transferError(QStringLiteral("8000000D"));
    QTest::newRow("unlock") << "QXUnlockUI" << 0x1 << transferError(QStringLiteral("1"));
}

void ReleaseFailuresTest::failuresShowTheirBoxes() {
    QFETCH(QString, function);
    QFETCH(int, status);
    QFETCH(QString, text);
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    qxsimFailFunction(function.toLatin1().constData(), status, 0, 1);
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QTRY_COMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown.first(), criticalError(text));
    QTest::qWait(50);
    QCOMPARE(h.boxes.shown.size(), 1);
    // A failed run waits for nothing: the next shot may start.
    QVERIFY(!h.release().releasePending());
    QVERIFY(h.releaseButton()->isEnabled());
    if (function != QLatin1String("QXRelease")) {
        // The camera's controls are unlocked on every way out.
        QVERIFY(callNames().endsWith(QStringLiteral("QXUnlockUI")));
    }
}

void ReleaseFailuresTest::failedFetchStopsTheRunAndKeepsThePicture() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    QVERIFY(h.shoot());
    const QImage shown = h.view()->picture();
    h.setKinds(true, true);
    qxsimClearCallLog();
    qxsimFailFunction("QXGetReleasedData", 0xD, 0, 1);
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QTRY_COMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown.first(), criticalError(transferError(QStringLiteral("D"))));
    QCOMPARE(countOf(callNames(), "QXGetReleasedData"), 1);  // the second item is not fetched
    QCOMPARE(h.view()->picture(), shown);
}

void ReleaseFailuresTest::newestShotIsShownAfterAFailedRun_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("status");
    QTest::newRow("lock") << "QXLockUI" << 0x8;
    QTest::newRow("fetch") << "QXGetReleasedData" << int(0x8000000D);
    QTest::newRow("fetch, no data") << "QXGetReleasedData" << 0x20005;
}

void ReleaseFailuresTest::newestShotIsShownAfterAFailedRun() {
    QFETCH(QString, function);
    QFETCH(int, status);
    ReleaseHarness h;
    qxsimSetFocusSeed(4);  // successive shots are focused clearly differently
    QVERIFY(h.connectWithFolder());
    qxsimFailFunction(function.toLatin1().constData(), status, 0, 1);
    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QTRY_COMPARE(countOf(callNames(), "QXUnlockUI"), 1);
    QCOMPARE(qxsimPendingItems(), 1u);  // shot 1 is still in the camera
    h.boxes.shown.clear();

    // The next release fetches shot 1 and drops it; shot 2 is shown and kept.
    QVERIFY(h.shoot());
    QVERIFY(h.boxes.shown.isEmpty());
    QCOMPARE(qxsimPendingItems(), 0u);
    QCOMPARE(h.release().itemsOwed(), 0);
    QCOMPARE(nearestShot(h.view()->picture(), {1, 2}), 2u);
    QCOMPARE(nearestShot(QImage(h.picturePath()), {1, 2}), 2u);
}

void ReleaseFailuresTest::unusableSaveFolderKeepsTheShotInTheCamera_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("a file") << "file";
    QTest::newRow("read-only") << "read-only";
}

void ReleaseFailuresTest::unusableSaveFolderKeepsTheShotInTheCamera() {
    QFETCH(QString, kind);
    if (kind == QLatin1String("read-only") && geteuid() == 0) {
        QSKIP("root writes into read-only folders");
    }
    ReleaseHarness h;
    qxsimSetFocusSeed(4);
    QVERIFY(h.connectWithFolder());
    QString bad = h.folder.filePath(QStringLiteral("pictures"));
    if (kind == QLatin1String("file")) {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("read-only")) {
        QVERIFY(QDir(h.folder.path()).mkdir(QStringLiteral("pictures")));
        QVERIFY(QFile::setPermissions(bad, QFile::ReadOwner | QFile::ExeOwner));
    }
    bad += QLatin1Char('/');
    auto* path = h.find<QLineEdit>("txtSavePath");
    path->setText(bad);

    QTest::mousePress(h.releaseButton(), Qt::LeftButton);
    QTRY_COMPARE(h.boxes.shown.size(), 1);
    const Shown box = h.boxes.shown.first();
    QVERIFY2(box.text.contains(QLatin1Char('"') + bad + QLatin1Char('"')), qPrintable(box.text));
    QVERIFY(!box.text.startsWith(QStringLiteral("Unable")));  // the camera is not to blame
    QCOMPARE(box.icon, MessageIcon::Critical);
    QCOMPARE(countOf(callNames(), "QXGetReleasedData"), 0);
    QCOMPARE(qxsimPendingItems(), 1u);  // the shot waits in the camera

    // With the path put right, the next release brings the newest shot.
    path->setText(h.folder.path() + QLatin1Char('/'));
    QVERIFY(h.shoot());
    QCOMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(qxsimPendingItems(), 0u);
    QCOMPARE(nearestShot(h.view()->picture(), {1, 2}), 2u);
    QFile::setPermissions(h.folder.filePath(QStringLiteral("pictures")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void ReleaseFailuresTest::fullDiskKeepsThePreviousPicture() {
    ReleaseHarness h;
    qxsimSetFocusSeed(4);
    QVERIFY(h.connectWithFolder());
    QVERIFY(h.shoot());
    QFile picture(h.picturePath());
    QVERIFY(picture.open(QIODevice::ReadOnly));
    const QByteArray before = picture.readAll();
    picture.close();
    const QImage shown = h.view()->picture();

    {
        // The save folder fills up: no file of this process may grow past half a picture.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = static_cast<rlim_t>(before.size() / 2);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QTest::mousePress(h.releaseButton(), Qt::LeftButton);
        const bool failed = QTest::qWaitFor([&h] { return h.boxes.shown.size() == 1; }, 10000);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(failed);
    }
    QCOMPARE(h.boxes.shown.first(), criticalError(transferError(QStringLiteral("D"))));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QCOMPARE(picture.readAll(), before);
    picture.close();
    QCOMPARE(h.view()->picture(), shown);
    QVERIFY(h.leftoverParts().isEmpty());

    // The camera used the shot up in the failed fetch; the next release still ends on its own.
    h.boxes.shown.clear();
    QVERIFY(h.shoot());
    QVERIFY(h.boxes.shown.isEmpty());
    QCOMPARE(nearestShot(h.view()->picture(), {2, 3}), 3u);
    QVERIFY(h.leftoverParts().isEmpty());
}

void ReleaseFailuresTest::cameraLostDuringAFetchShowsOneBox() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    // A real box keeps the event loop turning while the user reads it.
    h.boxes.whileShown = [] { QTest::qWait(300); };
    // The camera goes away just as the interval shooting's first fetch starts.
    h.release().setProgressFactory([] {
        class Unplugging final : public TransferProgress {
          public:
            void update(uint32_t&, int32_t&) override {}
            void start(QWidget*) override { qxsimLoseCamera(0); }
            void finish() override {}
        };
        return std::make_unique<Unplugging>();
    });
    h.find<QSlider>("Slider1")->setValue(1);
    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    QTRY_VERIFY(!h.connection().connected());
    QTest::qWait(1200);  // longer than an interval: nothing else may come up
    QCOMPARE(h.boxes.shown,
             (QList<Shown>{{QStringLiteral("Camera is no longer available."), MessageIcon::Critical,
                            QStringLiteral("Sharpline"), MessageButtons::Ok}}));
    QVERIFY(!h.release().timerRunning());
    QCOMPARE(h.timerButton()->text(), QStringLiteral("Start Timer"));
    QVERIFY(!h.releaseButton()->isEnabled());
}

void ReleaseFailuresTest::smallerPictureIsRestoredInsideTheView() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.window->show();  // the view at its full size, wider and higher than a thumbnail
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    QVERIFY(h.shoot());
    h.view()->centreImage();
    QVERIFY(h.view()->getHPosition() < 0 && h.view()->getVPosition() < 0);
    h.setKinds(true, false);  // thumbnails only: 160 x 106, smaller than the view
    QVERIFY(h.shoot());
    QCOMPARE(h.view()->picture().size(), QSize(160, 106));
    QCOMPARE(h.view()->getHPosition(), 0);
    QCOMPARE(h.view()->getVPosition(), 0);
    const QRect viewport(QPoint(0, 0), h.view()->model().viewport());
    QVERIFY(viewport.contains(h.view()->model().element()));
}

void ReleaseFailuresTest::newestHistoryBoxShowsTheNewestPicture() {
    ReleaseHarness h;
    qxsimSetFocusSeed(4);
    QVERIFY(h.connectWithFolder());
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    QVERIFY(h.shoot());
    h.view()->centreImage();
    MainView& view = h.window->view();
    view.showFocusHistory();
    view.showFocusZoom();
    // Off the main window, whose picture the magnifier copies.
    view.historyWindow()->move(2000, 0);
    view.zoomWindow()->move(2400, 0);
    // The magnifier looks at the middle of the picture, well inside the main window.
    QCursor::setPos(h.view()->mapToGlobal(h.view()->rect().center()));
    frmFocusHistory* history = view.historyWindow();
    for (int box = 0; box < 3; ++box) {
        QVERIFY(h.shoot());
        // Each snapshot lands in the next box; it must hold the picture now on screen.
        view.zoomWindow()->UpdateZoom();
        const QImage now = view.zoomWindow()->view();
        QVERIFY(!history->picture(box).isNull());
        QCOMPARE(history->picture(box), now);
        if (box > 0) {
            QVERIFY(history->picture(box) != history->picture(box - 1));
        }
    }
}

void ReleaseFailuresTest::intervalShootingAfterAFailure_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("camera busy at release") << "QXRelease" << 0x8 << true;
    QTest::newRow("no answer in time") << "QXRelease" << 0x2000E << true;
    QTest::newRow("camera busy at fetch") << "QXGetReleasedData" << 0x8 << true;
    QTest::newRow("card full") << "QXRelease" << 0xF << false;
    QTest::newRow("save folder full") << "QXGetReleasedData" << int(0x8000000D) << false;
    QTest::newRow("camera lost") << "QXRelease" << 0x9 << false;
}

// After an error the interval timer either goes on taking shots or stops where the user sees it;
// it never shows "Stop Timer" while no shot is taken any more.
void ReleaseFailuresTest::intervalShootingAfterAFailure() {
    QFETCH(QString, function);
    QFETCH(int, status);
    QFETCH(bool, goesOn);
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.find<QSlider>("Slider1")->setValue(1);
    qxsimFailFunction(function.toLatin1().constData(), status, 0, 1);
    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    auto* timer = h.find<QTimer>("Timer2");
    if (goesOn) {
        // The failure is told in the status bar, and the next tick's shot reaches the view.
        QTRY_VERIFY_WITH_TIMEOUT(!h.view()->picture().isNull(), 8000);
        QVERIFY(h.boxes.shown.isEmpty());
        QVERIFY(h.release().timerRunning());
        QVERIFY(timer->isActive());
        QCOMPARE(h.timerButton()->text(), QStringLiteral("Stop Timer"));
        QTest::mousePress(h.timerButton(), Qt::LeftButton);
        QCOMPARE(h.timerButton()->text(), QStringLiteral("Start Timer"));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(h.boxes.shown.size(), 1, 5000);
    QVERIFY(!h.release().timerRunning());
    QVERIFY(!h.release().releasePending());
    QVERIFY(!timer->isActive());
    QCOMPARE(h.timerButton()->text(), QStringLiteral("Start Timer"));
    QVERIFY(h.connectButton()->isEnabled());
    QCOMPARE(h.releaseButton()->isEnabled(), h.connection().connected());
    // Nothing more happens behind the box.
    const int released = countOf(callNames(), "QXRelease");
    QTest::qWait(1300);  // longer than one interval
    QCOMPARE(countOf(callNames(), "QXRelease"), released);
    QCOMPARE(h.boxes.shown.size(), 1);
}

void ReleaseFailuresTest::unusableSaveFolderStopsIntervalShooting() {
    ReleaseHarness h;
    QVERIFY(h.connectWithFolder());
    h.find<QSlider>("Slider1")->setValue(1);
    h.find<QLineEdit>("txtSavePath")->setText(h.folder.filePath(QStringLiteral("gone/")));
    QTest::mousePress(h.timerButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(h.boxes.shown.size(), 1, 5000);
    QVERIFY(!h.release().timerRunning());
    QVERIFY(!h.find<QTimer>("Timer2")->isActive());
    QCOMPARE(h.timerButton()->text(), QStringLiteral("Start Timer"));
    QVERIFY(h.releaseButton()->isEnabled());
    QVERIFY(h.connectButton()->isEnabled());
}

QTEST_MAIN(ReleaseFailuresTest)
#include "release_failures_test.moc"
