// Needs a real X display (Xvfb): Sharpline with the libgphoto2 camera library and the PTP/IP test
// camera in its live-view dialect: live view on, focus steps change the frames, peaking over them.
// With SHARPLINE_SCREENSHOT set, the screen is saved there as a PNG once peaking is on.
#include "camera/live_view_control.h"
#include "focus/contrast_figure.h"
#include "focus/luma_plane.h"
#include "ptpip_server.h"
#include "sharpline_harness.h"
#include "view/frmLiveView.h"
#include "view/main_view.h"
#include "view/scrolling_image.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

namespace {

double contrastOf(const QImage& picture) {
    return contrastFigure(lumaOf(picture, picture.rect()));
}

}  // namespace

class Gphoto2LiveViewScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void liveViewFollowsFocusStepsWithPeaking();
};

void Gphoto2LiveViewScreenTest::liveViewFollowsFocusStepsWithPeaking() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X display");
    }
    ptpcam::CameraModel model;
    ptpcam::PtpIpServer camera(model);
    ptpcam::NikonDialect& dialect = camera.speakNikon();
    QVERIFY(camera.start(0));
    const QByteArray port = "ptpip:127.0.0.1:" + QByteArray::number(camera.port()) + ":" +
                            QByteArray::number(camera.port());
    qputenv("QXSDK_GPHOTO2_PORTS", port);
    qputenv("QXSDK_GPHOTO2_TIMEOUT_MS", "15000");

    Harness h(QXSDK_GPHOTO2_PATH);
    QTemporaryDir folder;
    QVERIFY(h.startAndConnect());
    h.find<QLineEdit>("txtSavePath")->setText(folder.path() + QLatin1Char('/'));
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));

    ScrollingImage* view = h.window->view().ImageDisp();
    frmLiveView& steps = h.window->liveViewWindow();
    h.find<QAction>("mnuLiveView")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(view->picture().width(), 1024, 20000);
    LiveViewControl& live = h.window->liveView();
    const auto frameAfterNow = [&] {
        QSignalSpy shown(&live, &LiveViewControl::frameShown);
        return QTest::qWaitFor([&] { return shown.count() >= 3; }, 20000) ? view->picture()
                                                                          : QImage();
    };
    const double sharp = contrastOf(frameAfterNow());
    // The largest far step (Ctrl and '.'): the lens leaves best focus and the frames soften.
    QTest::keyClick(h.window.get(), Qt::Key_Period, Qt::ControlModifier);
    QCOMPARE(dialect.opticalPosition(), 800);
    const double soft = contrastOf(frameAfterNow());
    QVERIFY2(soft < sharp * 0.8, qPrintable(QStringLiteral("%1 %2").arg(soft).arg(sharp)));
    // Coarse steps back ('<' twice, then fine ',' ...) bring it nearer to best focus again.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(h.window.get(), Qt::Key_Less, Qt::ShiftModifier);
    }
    QTest::keyClick(h.window.get(), Qt::Key_Comma, Qt::NoModifier);
    QCOMPARE(dialect.opticalPosition(), 550);
    QVERIFY(contrastOf(frameAfterNow()) > soft);

    h.find<QAction>("mnuFocusPeaking")->trigger();
    steps.show();
    steps.adjustSize();
    const QRect screen = h.window->screen()->availableGeometry();
    steps.move(screen.right() - steps.width() - 10, screen.top() + 10);
    view->BottomLeft();  // the Siemens star and the bars, where the marks show best
    QVERIFY(QTest::qWaitForWindowExposed(&steps));
    frameAfterNow();
    QTRY_VERIFY(live.counts().framesPerSecond > 0);
    const QByteArray shot = qgetenv("SHARPLINE_SCREENSHOT");
    if (!shot.isEmpty()) {
        auto* rate = steps.findChild<QLabel*>(QStringLiteral("lblFrameRate"));
        QTRY_VERIFY(!rate->text().isEmpty());
        QVERIFY(h.window->screen()->grabWindow(0).save(QString::fromLocal8Bit(shot)));
    }
    h.find<QAction>("mnuLiveView")->trigger();
    QVERIFY(!live.running());
    QVERIFY(!dialect.inLiveView());
}

QTEST_MAIN(Gphoto2LiveViewScreenTest)
#include "gphoto2_live_view_screen_test.moc"
