/*
 * Drives the real scrolling widget with files, bars, wheel and mouse, and checks that its twip
 * positions and the pixel geometry of its children agree. A fresh view with a 600 x 400 pixel
 * viewport is shown before each test; the tests write pictures into a shared temporary folder,
 * load them with SetImage and find the child widgets by object name. Offsets are negative twips,
 * 15 to a pixel, and a bar unit is 4 twips. The bars, the model and the picture widget must tell
 * the same story after each kind of input.
 */
#include "view/scrolling_image.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using sharpline::ScrollingImage;

namespace {

// A picture whose pixel colour tells where it came from.
QImage gradient(QSize size, int blue) {
    // Red and green carry the column and row modulo 256, so they repeat in larger pictures; blue
    // is the same throughout and can mark one picture from another.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, blue));
        }
    }
    return image;
}

}  // namespace

// One wheel event at the middle of `target`, as the window system sends it.
void turnWheel(QWidget* target, QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
    // A wheel event carries both a local and a global position, so both are derived from the same
    // point. The pixel delta stays empty, which leaves the handler only the angle, in steps of 120
    // per notch.
    const QPointF local = QRectF(target->rect()).center();
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so the caller can check the position straight away.
    QApplication::sendEvent(target, &wheel);
}

class ScrollingImageTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this before each test function and again before each data row, so no scroll
    // position carries over.
    void init();
    void jpegShowsAtNaturalSizeWithRanges();
    void undecodableFileKeepsPreviousPicture_data();
    void undecodableFileKeepsPreviousPicture();
    void scrollBarMovesPicture();
    void smallPictureDisablesBars();
    void resizeKeepsPictureExtent();
    void crosshairCursor();
    void wheelScrollsThePicture_data();
    void wheelScrollsThePicture();
    void middleDragPansAndLeftDragDoesNot();
    void pagesMoveByAScreen();

  private:
    QString writeJpeg(const QString& name, QSize size, int blue);
    // Lives as long as the test object, so files written by one test or row are still there for
    // the next; a repeated name is overwritten.
    QTemporaryDir dir_;
    std::unique_ptr<ScrollingImage> view_;
};

void ScrollingImageTest::init() {
    QVERIFY(dir_.isValid());
    view_ = std::make_unique<ScrollingImage>();
    // A 600 x 400 pixel viewport: 9000 x 6000 twips.
    view_->resize(600 + 17, 400 + 17);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
}

QString ScrollingImageTest::writeJpeg(const QString& name, QSize size, int blue) {
    const QString path = dir_.filePath(name);
    // Gives an empty path when saving fails. JPEG is lossy, so the tests compare sizes and
    // positions, or one loaded picture with itself, and not exact gradient colours.
    if (!gradient(size, blue).save(path, "JPEG", 95)) {
        return {};
    }
    return path;
}

void ScrollingImageTest::jpegShowsAtNaturalSizeWithRanges() {
    const QString path = writeJpeg("focus.jpg", {1536, 1024}, 200);
    QVERIFY(!path.isEmpty());
    QVERIFY(view_->SetImage(path));
    auto* image1 = view_->findChild<QWidget*>("Image1");
    auto* hs = view_->findChild<QScrollBar*>("hs");
    auto* vs = view_->findChild<QScrollBar*>("vs");
    QVERIFY(image1 && hs && vs);
    // One picture pixel per widget pixel, although only 600 x 400 of them fit in the viewport.
    QCOMPARE(image1->geometry(), QRect(0, 0, 1536, 1024));
    QVERIFY(hs->isEnabled());
    QVERIFY(vs->isEnabled());
    // (1536 - 600) x 15 / 4 = 3510, and (1024 - 400) x 15 / 4 = 2340 for the other bar.
    QCOMPARE(hs->maximum(), 3510);
    QCOMPARE(vs->maximum(), 2340);
    QCOMPARE(hs->geometry(), QRect(0, 400, 600, 17));
    QCOMPARE(vs->geometry(), QRect(600, 0, 17, 400));
    QCOMPARE(view_->getHPosition(), 0);
    QCOMPARE(view_->getVPosition(), 0);
    QCOMPARE(view_->picture().size(), QSize(1536, 1024));
}

void ScrollingImageTest::undecodableFileKeepsPreviousPicture_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    // This row has to stay first: the rows after it create bad.jpg in the shared folder, and then
    // the file would no longer be missing.
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("not a picture") << QByteArray("this is no jpeg") << true;
    // The length is given because the data holds a zero byte, where a plain C string would end.
    QTest::newRow("truncated JPEG header")
        << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) << true;
}

void ScrollingImageTest::undecodableFileKeepsPreviousPicture() {
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    const QString good = writeJpeg("good.jpg", {900, 700}, 50);
    QVERIFY(view_->SetImage(good));
    // Scrolls away from the origin, so a failed load that reset the position would show: 30 units
    // are -120 twips.
    view_->findChild<QScrollBar*>("hs")->setValue(30);
    // Taken from the view and not from the gradient, since the decoded JPEG need not match its
    // source exactly.
    const QImage before = view_->picture();
    const int hMaximum = view_->model().hs().maximum;

    const QString bad = dir_.filePath("bad.jpg");
    if (create) {
        // The file object ends with this block, which closes it and writes out its buffer before
        // SetImage reads the path.
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QVERIFY(!view_->SetImage(bad));
    QCOMPARE(view_->picture(), before);
    QCOMPARE(view_->model().hs().maximum, hMaximum);
    QCOMPARE(view_->getHPosition(), -120);
    QCOMPARE(view_->findChild<QWidget*>("Image1")->size(), QSize(900, 700));
}

void ScrollingImageTest::scrollBarMovesPicture() {
    QVERIFY(view_->SetImage(writeJpeg("focus.jpg", {1536, 1024}, 0)));
    auto* hs = view_->findChild<QScrollBar*>("hs");
    auto* vs = view_->findChild<QScrollBar*>("vs");
    auto* image1 = view_->findChild<QWidget*>("Image1");
    hs->setValue(15);  // 60 twips = 4 pixels
    QCOMPARE(view_->getHPosition(), -60);
    QCOMPARE(image1->pos(), QPoint(-4, 0));
    vs->triggerAction(QAbstractSlider::SliderPageStepAdd);  // large change 20 units = 80 twips
    QCOMPARE(view_->getVPosition(), -80);
    QCOMPARE(image1->y(), -5);  // 80 / 15 = 5.33
    // The picture stops at 600 - 1536 = -936 and 400 - 1024 = -624 pixels, the ends of both bars.
    view_->BottomRight();
    QCOMPARE(hs->value(), 3510);
    QCOMPARE(vs->value(), 2340);
    QCOMPARE(image1->pos(), QPoint(-936, -624));  // the far corner meets the viewport's
}

void ScrollingImageTest::smallPictureDisablesBars() {
    QVERIFY(view_->SetImage(writeJpeg("big.jpg", {1536, 1024}, 0)));
    // Leaves the first picture scrolled, so the small one must return to the origin as well as
    // disable the bars.
    view_->centreImage();
    QVERIFY(view_->SetImage(writeJpeg("small.jpg", {320, 240}, 0)));
    QVERIFY(!view_->findChild<QScrollBar*>("hs")->isEnabled());
    QVERIFY(!view_->findChild<QScrollBar*>("vs")->isEnabled());
    QCOMPARE(view_->findChild<QWidget*>("Image1")->geometry(), QRect(0, 0, 320, 240));
}

void ScrollingImageTest::resizeKeepsPictureExtent() {
    QVERIFY(view_->SetImage(writeJpeg("focus.jpg", {1536, 1024}, 0)));
    view_->resize(317, 217);
    // Retries until the layout has followed the new size; the checks after it rely on that. 317 -
    // 17 = 300 is where the vertical bar begins.
    QTRY_COMPARE(view_->findChild<QScrollBar*>("vs")->x(), 300);
    QCOMPARE(view_->findChild<QScrollBar*>("hs")->geometry(), QRect(0, 200, 300, 17));
    QCOMPARE(view_->findChild<QWidget*>("Picture1")->geometry(), QRect(300, 200, 17, 17));
    QCOMPARE(view_->findChild<QWidget*>("Image1")->size(), QSize(1536, 1024));
    // The range still belongs to the viewport in which the picture was loaded.
    QCOMPARE(view_->findChild<QScrollBar*>("hs")->maximum(), 3510);
}

void ScrollingImageTest::crosshairCursor() {
    const QImage cross = sharpline::crosshairImage();
    QCOMPARE(cross.size(), QSize(32, 32));
    // Arms run from 1 to 12 and from 18 to 29; 13 to 17 stay clear round the centre.
    const auto armPixel = [](int along) {
        return along >= 1 && along <= 29 && (along < 13 || along > 17);
    };
    int white = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = cross.pixel(x, y);
            // The arms lie on row 15 and column 15. Their crossing is inside the clear gap, so no
            // pixel belongs to both and the count is exactly 4 x 12.
            const bool onArm = (y == 15 && armPixel(x)) || (x == 15 && armPixel(y));
            if (onArm) {
                QCOMPARE(pixel, qRgba(255, 255, 255, 255));
                ++white;
            } else {
                QCOMPARE(qAlpha(pixel), 0);
            }
        }
    }
    QCOMPARE(white, 48);  // four arms of 12
    // The hot spot is the middle of 1..29, the point the arms leave open.
    QCOMPARE(view_->findChild<QWidget*>("Image1")->cursor().hotSpot(), QPoint(15, 15));
}

void ScrollingImageTest::wheelScrollsThePicture_data() {
    QTest::addColumn<QString>("over");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QPoint>("position");  // twips, after a first scroll to (-3000, -3000)
    // One notch is 60 pixels, 900 twips; turned away from the user it shows what lies above.
    QTest::newRow("down a notch") << "Image1" << QPoint(0, -120) << false << QPoint(-3000, -3900);
    // Three notches are 2700 twips: -3000 + 2700 = -300, just short of the top.
    QTest::newRow("up three notches") << "Image1" << QPoint(0, 360) << false << QPoint(-3000, -300);
    // Shift turns the vertical angle into sideways movement and leaves the height alone.
    QTest::newRow("shift: across") << "Image1" << QPoint(0, -120) << true << QPoint(-3900, -3000);
    QTest::newRow("tilt: across") << "Image1" << QPoint(120, 0) << false << QPoint(-2100, -3000);
    QTest::newRow("over the bar") << "vs" << QPoint(0, -240) << false << QPoint(-3000, -4800);
    // Ten notches would give +6000, so the position stops at 0.
    QTest::newRow("past the top") << "Image1" << QPoint(0, 1200) << false << QPoint(-3000, 0);
    // The axis follows the wheel and not the widget beneath: over the horizontal bar the picture
    // still moves up and down.
    QTest::newRow("over the other bar") << "hs" << QPoint(0, -120) << false << QPoint(-3000, -3900);
}

void ScrollingImageTest::wheelScrollsThePicture() {
    QFETCH(QString, over);
    QFETCH(QPoint, angle);
    QFETCH(bool, shift);
    QFETCH(QPoint, position);
    // 2000 x 1500 pixels leave 21000 and 16500 twips of overhang, so only the row past the top
    // meets a limit.
    QVERIFY(view_->SetImage(writeJpeg("focus.jpg", {2000, 1500}, 0)));
    view_->restorePosition(-3000, -3000);
    turnWheel(view_->findChild<QWidget*>(over), angle, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(QPoint(view_->getHPosition(), view_->getVPosition()), position);
}

void ScrollingImageTest::middleDragPansAndLeftDragDoesNot() {
    QVERIFY(view_->SetImage(writeJpeg("focus.jpg", {2000, 1500}, 0)));
    auto* image1 = view_->findChild<QWidget*>("Image1");
    view_->restorePosition(-3000, -3000);
    // The picture follows the hand: dragged up and to the left by (100, 40) pixels.
    QTest::mousePress(image1, Qt::MiddleButton, {}, QPoint(400, 300));
    // Built by hand so that it reports the middle button as held while no button changes, as a
    // move during a drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 260), image1->mapToGlobal(QPointF(300, 260)),
                     Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(image1, &move);
    QTest::mouseRelease(image1, Qt::MiddleButton, {}, QPoint(300, 260));
    // The pointer went (-100, -40) pixels, or (-1500, -600) twips, added to (-3000, -3000).
    // Checking after the release also requires that letting go adds no further move.
    QCOMPARE(QPoint(view_->getHPosition(), view_->getVPosition()), QPoint(-4500, -3600));
    // The same path with the left button must leave the position as it was.
    QTest::mousePress(image1, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(image1, QPoint(300, 260));
    QTest::mouseRelease(image1, Qt::LeftButton, {}, QPoint(300, 260));
    QCOMPARE(QPoint(view_->getHPosition(), view_->getVPosition()), QPoint(-4500, -3600));
}

void ScrollingImageTest::pagesMoveByAScreen() {
    QVERIFY(view_->SetImage(writeJpeg("focus.jpg", {2000, 1500}, 0)));
    // The viewport is 600 x 400 pixels: 9000 x 6000 twips.
    view_->pageBy(0, 1);
    QCOMPARE(view_->getVPosition(), -6000);
    view_->pageBy(1, 1);
    QCOMPARE(QPoint(view_->getHPosition(), view_->getVPosition()), QPoint(-9000, -12000));
    view_->pageBy(0, 5);  // no further than the far edge
    // Five more pages would reach -42000, but the overhang ends at 22500 - 6000 = 16500 twips,
    // which is 4125 units of 4.
    QCOMPARE(view_->getVPosition(), -view_->model().vs().maximum * 4);
    view_->pageBy(-3, -9);
    QCOMPARE(QPoint(view_->getHPosition(), view_->getVPosition()), QPoint(0, 0));
}

QTEST_MAIN(ScrollingImageTest)
#include "scrolling_image_test.moc"
