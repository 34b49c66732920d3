// Sharpline with the libgphoto2 camera library and the PTP/IP test camera: the camera list names
// the camera as it reports itself, and a camera that hangs with its connections open is told to
// the user as lost soon after the call limit.
#include "camera_model.h"
#include "ptpip_server.h"
#include "sharpline_harness.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace sharpline;
using namespace sharpline::testing;

class Gphoto2SilentCameraTest : public QObject {
    Q_OBJECT
  private slots:
    void releaseOnASilentCameraSaysItStoppedAnswering();
};

void Gphoto2SilentCameraTest::releaseOnASilentCameraSaysItStoppedAnswering() {
    ptpcam::CameraModel model;
    ptpcam::PtpIpServer camera(model);
    QVERIFY(camera.start(0));
    const QByteArray address = "ptpip:127.0.0.1:" + QByteArray::number(camera.port());
    qputenv("QXSDK_GPHOTO2_PORTS", address + ":" + QByteArray::number(camera.port()));
    qputenv("QXSDK_GPHOTO2_TIMEOUT_MS", "1500");
    qputenv("QXSDK_GPHOTO2_CAPTURE_TIMEOUT_MS", "30000");

    Harness h(QXSDK_GPHOTO2_PATH);
    QTemporaryDir folder;
    QVERIFY(h.startAndConnect());
    const QString listed = h.dialog.names.value(0);
    QVERIFY2(listed.startsWith(QStringLiteral("%1 (%2").arg(
                 QLatin1String(ptpcam::CameraModel::kModel), QLatin1String(address))),
             qPrintable(listed));
    h.find<QLineEdit>("txtSavePath")->setText(folder.path() + QLatin1Char('/'));

    camera.goSilent(true);
    QTest::mousePress(h.find<QPushButton>("cmdQuickRelease"), Qt::LeftButton);
    // Well within the minute and more this used to take, with room for a slow build: the user
    // is told once, the release waits no more, and the camera is disconnected.
    QTRY_VERIFY_WITH_TIMEOUT(!h.connection().connected(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!h.release().releasePending(), 15000);
    QCOMPARE(h.boxes.shown.size(), 1);
    QCOMPARE(h.boxes.shown.first().text, QStringLiteral("Camera is no longer available."));
    camera.goSilent(false);
}

QTEST_MAIN(Gphoto2SilentCameraTest)
#include "gphoto2_silent_camera_test.moc"
