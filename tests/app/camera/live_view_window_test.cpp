// Live view in the Sharpline window with the simulated camera: frames in the main view, focus
// steps by key and button, peaking over the view only, a release during live view.
#include "camera/release_harness.h"
#include "focus/contrast_figure.h"
#include "focus/luma_plane.h"
#include "view/focus_view.h"
#include "view/frmFocusTrend.h"
#include "view/frmLiveView.h"
#include "view/live_strip.h"

#include <QAction>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QSettings>
#include <QStatusBar>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

double contrastOf(const QImage& picture) {
    return contrastFigure(lumaOf(picture, picture.rect()));
}

QByteArray hashOf(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

struct LiveHarness : ReleaseHarness {
    LiveHarness() {
        qxsimSetFocusDrive(1, 5000, 0.1, 1);
        qxsimSetFocusMotor(500, 500, 1000, 0.05, 0);
    }
    QAction* action(const char* name) const { return find<QAction>(name); }
    // Live view on through the menu, with the first frame on screen.
    bool startLive() {
        action("mnuLiveView")->trigger();
        return QTest::qWaitFor([this] { return view()->picture().width() == 1024; }, 10000);
    }
    // A frame shown a few frames after now, so none taken before it is left in the way.
    QImage nextFrame() {
        QSignalSpy shown(&window->liveView(), &LiveViewControl::frameShown);
        if (!QTest::qWaitFor([&] { return shown.count() >= 3; }, 10000)) {
            return {};
        }
        return view()->picture();
    }
};

}  // namespace

class LiveViewWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void menuSaysWhyLiveViewIsUnavailable();
    void framesAreShownAndFollowTheFocusKeys();
    void stepButtonsAndEndOfTravelAreShown();
    void peakingMarksTheViewButNeverThePicture();
    void aReleasePausesLiveViewAndItComesBack();
    void focusTrendShowsALiveStrip();
    void aLostCameraEndsLiveViewWithOneBox();
    void stepSizesAndResumeComeFromTheSettings();
};

void LiveViewWindowTest::menuSaysWhyLiveViewIsUnavailable() {
    LiveHarness harness;
    QVERIFY(harness.window->startUp());
    QAction* live = harness.action("mnuLiveView");
    QVERIFY(!live->isEnabled());
    QVERIFY(live->text().contains(QStringLiteral("no camera is connected")));
    harness.connectButton()->click();
    QVERIFY(harness.connection().connected());
    QVERIFY(live->isEnabled());
    QVERIFY(harness.action("mnuFocusSteps")->text().contains(QStringLiteral("only in live view")));
}

void LiveViewWindowTest::framesAreShownAndFollowTheFocusKeys() {
    LiveHarness harness;
    QVERIFY(harness.connectWithFolder());
    QVERIFY(harness.startLive());
    QVERIFY(harness.window->liveView().running());
    const double sharp = contrastOf(harness.nextFrame());
    // Coarse far twice ('>' is shift and '.'), then the largest near with Ctrl.
    QTest::keyClick(harness.window.get(), Qt::Key_Greater, Qt::ShiftModifier);
    QTest::keyClick(harness.window.get(), Qt::Key_Greater, Qt::ShiftModifier);
    QCOMPARE(qxsimFocusPosition(), 620);
    const double soft = contrastOf(harness.nextFrame());
    QVERIFY2(soft < sharp * 0.9, qPrintable(QStringLiteral("%1 %2").arg(soft).arg(sharp)));
    QTest::keyClick(harness.window.get(), Qt::Key_Comma, Qt::NoModifier);
    QCOMPARE(qxsimFocusPosition(), 610);
    // The status bar's figure is the live one, with its noise.
    const auto* panel = harness.window->findChild<QLabel*>(QStringLiteral("PanelFigure"));
    QVERIFY(panel != nullptr);
    QTRY_VERIFY(panel->text().startsWith(QStringLiteral("Live")));
    QVERIFY(panel->text().contains(QStringLiteral("\u00B1")));
    harness.action("mnuLiveView")->trigger();
    QVERIFY(!harness.window->liveView().running());
    // Without live view the keys do nothing to the lens.
    QTest::keyClick(harness.window.get(), Qt::Key_Period, Qt::NoModifier);
    QCOMPARE(qxsimFocusPosition(), 610);
}

void LiveViewWindowTest::stepButtonsAndEndOfTravelAreShown() {
    LiveHarness harness;
    qxsimSetFocusMotor(980, 500, 1000, 0.05, 0);
    QVERIFY(harness.connectWithFolder());
    frmLiveView& steps = harness.window->liveViewWindow();
    auto* farFine = steps.findChild<QPushButton*>(QStringLiteral("cmdFarFine"));
    QVERIFY(!farFine->isEnabled());  // not in live view yet
    QVERIFY(harness.startLive());
    steps.refresh();
    QVERIFY(farFine->isEnabled());
    farFine->click();
    QCOMPARE(qxsimFocusPosition(), 990);
    auto* position = steps.findChild<QLabel*>(QStringLiteral("lblPosition"));
    QCOMPARE(position->text(), QStringLiteral("Position 990"));
    steps.findChild<QPushButton*>(QStringLiteral("cmdFarCoarse"))->click();
    auto* drive = steps.findChild<QLabel*>(QStringLiteral("lblDrive"));
    QVERIFY2(drive->text().startsWith(QStringLiteral("End of travel")), qPrintable(drive->text()));
    QCOMPARE(qxsimFocusPosition(), 1000);
    qxsimSetFocusDrive(20, 5000, 0.1, 1);
    steps.findChild<QPushButton*>(QStringLiteral("cmdNearFine"))->click();
    QVERIFY2(drive->text().contains(QStringLiteral("less than 20 steps")),
             qPrintable(drive->text()));
    QCOMPARE(qxsimFocusPosition(), 1000);
}

void LiveViewWindowTest::peakingMarksTheViewButNeverThePicture() {
    LiveHarness harness;
    QVERIFY(harness.connectWithFolder());
    QVERIFY(harness.shoot());
    const QByteArray before = hashOf(harness.picturePath());
    harness.action("mnuFocusPeaking")->trigger();
    QVERIFY(harness.window->view().peaking().has_value());
    QVERIFY(harness.startLive());
    harness.nextFrame();
    // The view shows marks over the frame; the frame itself and the shot's file are untouched.
    const QImage frame = harness.view()->picture();
    QCOMPARE(frame.width(), 1024);
    QVERIFY(!FocusPeaking::overlay(frame, {}).isNull());
    QCOMPARE(hashOf(harness.picturePath()), before);
    harness.action("mnuFocusPeaking")->trigger();
    QVERIFY(!harness.window->view().peaking().has_value());
}

void LiveViewWindowTest::aReleasePausesLiveViewAndItComesBack() {
    LiveHarness harness;
    QVERIFY(harness.connectWithFolder());
    harness.window->liveView().reviewMs = 300;
    QVERIFY(harness.startLive());
    QVERIFY(harness.shoot());
    // The shot is shown (a still, not a live frame), and live view is still on.
    QTRY_VERIFY(harness.view()->picture().width() != 1024);
    QVERIFY(harness.window->liveView().running());
    // After the review time the frames come back.
    QTRY_COMPARE_WITH_TIMEOUT(harness.view()->picture().width(), 1024, 10000);
}

void LiveViewWindowTest::focusTrendShowsALiveStrip() {
    LiveHarness harness;
    QVERIFY(harness.connectWithFolder());
    harness.window->view().focus().showFocusTrend();
    LiveStrip& strip = harness.window->view().focus().trendWindow()->liveStrip();
    QVERIFY(strip.isHidden());
    QVERIFY(harness.startLive());
    QTRY_VERIFY(strip.series().count() >= 3);
    QVERIFY(!strip.isHidden());
    const double sharp = strip.series().points().back().y();
    QTest::keyClick(harness.window.get(), Qt::Key_Period, Qt::ControlModifier);
    harness.nextFrame();
    QVERIFY(strip.series().points().back().y() < sharp);
    harness.action("mnuLiveView")->trigger();
    QVERIFY(strip.isHidden());
}

void LiveViewWindowTest::aLostCameraEndsLiveViewWithOneBox() {
    LiveHarness harness;
    QVERIFY(harness.connectWithFolder());
    QVERIFY(harness.startLive());
    qxsimLoseCamera(0);
    QTRY_VERIFY(!harness.connection().connected());
    QTRY_VERIFY(!harness.window->liveView().running());
    QCOMPARE(harness.boxes.shown.size(), 1);
    QCOMPARE(harness.boxes.shown.front().text, QStringLiteral("Camera is no longer available."));
    // No frame is taken for the gone camera, and the menu says why live view is off.
    const uint32_t taken = qxsimLiveFramesTaken();
    QVERIFY(!QTest::qWaitFor([&] { return qxsimLiveFramesTaken() > taken; }, 300));
    QVERIFY(harness.action("mnuLiveView")->text().contains(QStringLiteral("no camera")));
    QCOMPARE(harness.boxes.shown.size(), 1);
}

void LiveViewWindowTest::stepSizesAndResumeComeFromTheSettings() {
    {
        QSettings settings;
        settings.setValue(QStringLiteral("LiveView/FineSteps"), 7);
        settings.setValue(QStringLiteral("LiveView/LargestSteps"), -3);  // not a size: default
        settings.setValue(QStringLiteral("LiveView/ResumeAfterShot"), false);
    }
    LiveHarness harness;
    QSettings().remove(QStringLiteral("LiveView"));
    QCOMPARE(harness.window->liveView().sizes.fine, 7);
    QCOMPARE(harness.window->liveView().sizes.largest, FocusStepSizes{}.largest);
    QCOMPARE(harness.window->liveView().resumeAfterShot, false);
}

QTEST_MAIN(LiveViewWindowTest)
#include "live_view_window_test.moc"
