/*
 * Checks the coloured overlay that marks sharp edges, using pictures whose edges are known to the
 * pixel. A hard edge must be marked in exactly two columns, while a wide ramp, an even grey and a
 * null picture get nothing. The threshold function is tested on its own with a list of responses
 * that can be counted by hand.
 */
#include "focus/focus_peaking.h"

#include <QPainter>
#include <QTest>

using namespace sharpline;

namespace {

// Black and white halves: one hard vertical edge, or a ramp `soft` pixels wide.
QImage edgePicture(int soft) {
    QImage image(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The ramp is centred on x = 100 and clamped at both ends: with `soft` at 40 it runs
            // from black at x = 80 to white at x = 120, about 6 levels per pixel.
            const double t =
                soft == 0 ? (x < 100 ? 0.0 : 1.0) : std::clamp((x - 100.0) / soft + 0.5, 0.0, 1.0);
            const int level = static_cast<int>(t * 255);
            image.setPixel(x, y, qRgb(level, level, level));
        }
    }
    return image;
}

int marked(const QImage& overlay) {
    int count = 0;
    for (int y = 0; y < overlay.height(); ++y) {
        for (int x = 0; x < overlay.width(); ++x) {
            // A pixel counts as marked as soon as it is not fully transparent, whatever its
            // colour.
            count += qAlpha(overlay.pixel(x, y)) != 0 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

class FocusPeakingTest : public QObject {
    Q_OBJECT
  private slots:
    void marksTheSharpEdgeInTheChosenColour();
    void aSoftOrFlatPictureGetsNoMarks();
    void thresholdKeepsTheTopShare();
    void thePictureIsLeftAsItIs();
};

void FocusPeakingTest::marksTheSharpEdgeInTheChosenColour() {
    const QImage overlay = FocusPeaking::overlay(edgePicture(0), {3.0, QColor(0, 255, 0)});
    QCOMPARE(overlay.size(), QSize(200, 100));
    // Both sides of the edge, inside the border.
    QCOMPARE(marked(overlay), 2 * 98);
    // qRgb has full alpha, so this also requires the marks to be opaque.
    QCOMPARE(overlay.pixel(99, 50), qRgb(0, 255, 0));
    QCOMPARE(overlay.pixel(100, 50), qRgb(0, 255, 0));
    QCOMPARE(qAlpha(overlay.pixel(50, 50)), 0);
}

void FocusPeakingTest::aSoftOrFlatPictureGetsNoMarks() {
    QCOMPARE(marked(FocusPeaking::overlay(edgePicture(40), {})), 0);
    QImage flat(50, 50, QImage::Format_RGB32);
    flat.fill(qRgb(90, 90, 90));
    QCOMPARE(marked(FocusPeaking::overlay(flat, {})), 0);
    // Tested with isNull because the count of marks would be 0 for a null overlay as well as for
    // an empty one.
    QVERIFY(FocusPeaking::overlay(QImage(), {}).isNull());
}

void FocusPeakingTest::thresholdKeepsTheTopShare() {
    std::vector<uint8_t> responses(1000);
    for (size_t i = 0; i < responses.size(); ++i) {
        responses[i] = static_cast<uint8_t>(i % 250);
    }
    // Four of each level: the top 2% are the 20 values at levels 245..249.
    QCOMPARE(FocusPeaking::threshold(responses, 2.0), 245);
    // A share of nothing still yields the highest level present, and a share of everything stops
    // at kFloor instead of going down to level 0.
    QCOMPARE(FocusPeaking::threshold(responses, 0.0), 249);
    QCOMPARE(FocusPeaking::threshold(responses, 100.0), FocusPeaking::kFloor);
}

void FocusPeakingTest::thePictureIsLeftAsItIs() {
    const QImage picture = edgePicture(0);
    // A deep copy with pixels of its own; a plain assignment would share them with the picture.
    const QImage copy = picture.copy();
    FocusPeaking::overlay(picture, {});
    QCOMPARE(picture, copy);
}

QTEST_GUILESS_MAIN(FocusPeakingTest)
#include "focus_peaking_test.moc"
