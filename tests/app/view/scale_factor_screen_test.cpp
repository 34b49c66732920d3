// Needs a real X display (Xvfb), run at scale factor 2 (QT_SCALE_FACTOR=2, set here): "1:1" is one
// picture pixel per device pixel, checked pixel for pixel on the screen, and the picture pixel
// under the pointer is the one drawn there.
#include "view/scrolling_image.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using sharpline::ScrollingImage;

class ScaleFactorScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void onePicturePixelPerDevicePixel();
};

void ScaleFactorScreenTest::onePicturePixelPerDevicePixel() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X display");
    }
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    // Every pixel differs from its neighbours, so a doubled pixel shows at once.
    QImage picture(900, 700, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) % 2) * 255));
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("focus.png"));
    QVERIFY(picture.save(path));

    ScrollingImage view;
    view.resize(300 + 17, 200 + 17);  // logical pixels: 600 x 400 device pixels of picture
    view.move(0, 0);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.SetImage(path));
    view.restorePosition(-100 * 15, -50 * 15);  // 100 x 50 logical pixels in

    auto* element = view.findChild<QWidget*>(QStringLiteral("Image1"));
    QCOMPARE(element->size(), QSize(450, 350));
    const QPoint origin = view.mapToGlobal(QPoint(0, 0));
    const QImage shown = picture.copy(200, 100, 600, 400);
    const auto differing = [&] {
        const QImage screen = QGuiApplication::primaryScreen()
                                  ->grabWindow(0, origin.x(), origin.y(), 300, 200)
                                  .toImage();
        if (screen.size() != shown.size()) {
            return -1;
        }
        int count = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                count += (screen.pixel(x, y) & 0xFFFFFF) != (shown.pixel(x, y) & 0xFFFFFF);
            }
        }
        return count;
    };
    // Read from the screen once painted there.
    QTRY_COMPARE(differing(), 0);
    // The pointer's screen pixel (logical) maps to the picture pixel drawn under it.
    QCOMPARE(view.pictureAt(origin + QPoint(10, 20)), QPoint(220, 140));
    QCOMPARE(view.globalOf(QPoint(220, 140)), origin + QPoint(10, 20));
    QCOMPARE(view.shownPart(), QRect(200, 100, 600, 400));
}

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    ScaleFactorScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "scale_factor_screen_test.moc"
