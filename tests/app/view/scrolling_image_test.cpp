#include "view/scrolling_image.h"

#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using sharpline::ScrollingImage;

namespace {

// A picture whose pixel colour tells where it came from.
QImage gradient(QSize size, int blue) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, blue));
        }
    }
    return image;
}

}  // namespace

class ScrollingImageTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void jpegShowsAtNaturalSizeWithRanges();
    void undecodableFileKeepsPreviousPicture_data();
    void undecodableFileKeepsPreviousPicture();
    void scrollBarMovesPicture();
    void smallPictureDisablesBars();
    void resizeKeepsPictureExtent();
    void crosshairCursor();

  private:
    QString writeJpeg(const QString& name, QSize size, int blue);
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
    QCOMPARE(image1->geometry(), QRect(0, 0, 1536, 1024));
    QVERIFY(hs->isEnabled());
    QVERIFY(vs->isEnabled());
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
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("not a picture") << QByteArray("this is no jpeg") << true;
    QTest::newRow("truncated JPEG header")
        << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) << true;
}

void ScrollingImageTest::undecodableFileKeepsPreviousPicture() {
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    const QString good = writeJpeg("good.jpg", {900, 700}, 50);
    QVERIFY(view_->SetImage(good));
    view_->findChild<QScrollBar*>("hs")->setValue(30);
    const QImage before = view_->picture();
    const int hMaximum = view_->model().hs().maximum;

    const QString bad = dir_.filePath("bad.jpg");
    if (create) {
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
    view_->BottomRight();
    QCOMPARE(hs->value(), 3510);
    QCOMPARE(vs->value(), 2340);
    QCOMPARE(image1->pos(), QPoint(-936, -624));  // the far corner meets the viewport's
}

void ScrollingImageTest::smallPictureDisablesBars() {
    QVERIFY(view_->SetImage(writeJpeg("big.jpg", {1536, 1024}, 0)));
    view_->centreImage();
    QVERIFY(view_->SetImage(writeJpeg("small.jpg", {320, 240}, 0)));
    QVERIFY(!view_->findChild<QScrollBar*>("hs")->isEnabled());
    QVERIFY(!view_->findChild<QScrollBar*>("vs")->isEnabled());
    QCOMPARE(view_->findChild<QWidget*>("Image1")->geometry(), QRect(0, 0, 320, 240));
}

void ScrollingImageTest::resizeKeepsPictureExtent() {
    QVERIFY(view_->SetImage(writeJpeg("focus.jpg", {1536, 1024}, 0)));
    view_->resize(317, 217);
    QTRY_COMPARE(view_->findChild<QScrollBar*>("vs")->x(), 300);
    QCOMPARE(view_->findChild<QScrollBar*>("hs")->geometry(), QRect(0, 200, 300, 17));
    QCOMPARE(view_->findChild<QWidget*>("Picture1")->geometry(), QRect(300, 200, 17, 17));
    QCOMPARE(view_->findChild<QWidget*>("Image1")->size(), QSize(1536, 1024));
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
    QCOMPARE(view_->findChild<QWidget*>("Image1")->cursor().hotSpot(), QPoint(15, 15));
}

QTEST_MAIN(ScrollingImageTest)
#include "scrolling_image_test.moc"
