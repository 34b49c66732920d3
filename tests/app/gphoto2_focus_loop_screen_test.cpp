// Needs a real X display (Xvfb): Sharpline with the libgphoto2 camera library, driving the
// PTP/IP test camera on the loopback through connect and four shots.
#include "camera_model.h"
#include "ptpip_server.h"
#include "sharpline_harness.h"
#include "view/main_view.h"
#include "view/scrolling_image.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

class Gphoto2FocusLoopScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void connectAndFourShotsShowEachPicture();
};

void Gphoto2FocusLoopScreenTest::connectAndFourShotsShowEachPicture() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X display");
    }
    ptpcam::CameraModel model;
    ptpcam::PtpIpServer camera(model);
    QVERIFY(camera.start(0));
    const QByteArray port = "ptpip:127.0.0.1:" + QByteArray::number(camera.port()) + ":" +
                            QByteArray::number(camera.port());
    qputenv("QXSDK_GPHOTO2_PORTS", port);
    qputenv("QXSDK_GPHOTO2_TIMEOUT_MS", "5000");
    qputenv("QXSDK_GPHOTO2_CAPTURE_TIMEOUT_MS", "5000");

    Harness h(QXSDK_GPHOTO2_PATH);
    QTemporaryDir folder;
    h.window->releaseControl().setProgressFactory(makeTransferProgressWindow);
    QVERIFY(h.startAndConnect());
    QVERIFY(h.dialog.names.value(0).contains(QString::fromLatin1(port.mid(6))));
    QVERIFY(h.boxes.shown.isEmpty());
    h.find<QLineEdit>("txtSavePath")->setText(folder.path() + QLatin1Char('/'));
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    // Connecting set the camera to SMALL/NORMAL and "3" through the SDK.
    QCOMPARE(model.property(0x5003).text, std::string("1536x1024"));
    QCOMPARE(model.property(0x500D).number, 30000u);

    ScrollingImage* view = h.window->view().ImageDisp();
    QImage previous;
    for (int shot = 1; shot <= 4; ++shot) {
        QTest::mousePress(h.find<QPushButton>("cmdQuickRelease"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!h.release().releasePending(), 15000);
        QVERIFY2(h.boxes.shown.isEmpty(), qPrintable(h.boxes.shown.value(0).text));
        const QImage shown = view->picture();
        QCOMPARE(shown.size(), QSize(1536, 1024));
        // Each shot is focused differently, so each picture differs from the one before.
        QVERIFY(shown != previous);
        previous = shown;
    }
    QCOMPARE(model.objectCount(), 4u);  // kept on the card
}

QTEST_MAIN(Gphoto2FocusLoopScreenTest)
#include "gphoto2_focus_loop_screen_test.moc"
