/*
 * Checks the sums behind a magnifier: how large a square to take from the screen for a zoom
 * factor, where its corner lies for a given pointer, how large the window and its picture are, and
 * how the taken pixels are enlarged. The functions depend on their arguments alone, so the tests
 * share nothing and need no window. Expected values are written out in tables, including halves,
 * negative coordinates and empty sizes.
 */
#include "view/zoom_geometry.h"

#include <QTest>

class ZoomGeometryTest : public QObject {
    Q_OBJECT
  private slots:
    void sourceSizeByFactor_data();
    void sourceSizeByFactor();
    void cornerHalvesGoToEven_data();
    void cornerHalvesGoToEven();
    void windowStaysSquare_data();
    void windowStaysSquare();
    void stretchRepeatsPixels_data();
    void stretchRepeatsPixels();
    void stretchCopiesColoursUnchanged();
};

void ZoomGeometryTest::sourceSizeByFactor_data() {
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("side");
    // Indexed by factor - 1: a higher factor takes a smaller square, which fills the same window
    // with larger pixels.
    const int sides[] = {500, 400, 300, 150, 64, 50, 35, 20, 10};
    for (int factor = 1; factor <= 9; ++factor) {
        // 77 is not in the table, so a factor that wrongly kept the current side would show.
        QTest::addRow("factor %d", factor) << factor << 77 << sides[factor - 1];
    }
    // Factors outside 1..9 give back the side passed in, so the magnifier keeps its last valid
    // size.
    QTest::newRow("0 keeps the side") << 0 << 77 << 77;
    QTest::newRow("10 keeps the side") << 10 << 64 << 64;
    QTest::newRow("-1 keeps the side") << -1 << 150 << 150;
}

void ZoomGeometryTest::sourceSizeByFactor() {
    QFETCH(int, factor);
    QFETCH(int, current);
    QFETCH(int, side);
    QCOMPARE(sharpline::sourceSizeFor(factor, current), side);
}

void ZoomGeometryTest::cornerHalvesGoToEven_data() {
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<int>("side");
    QTest::addColumn<QPoint>("corner");
    QTest::newRow("35 at 100: 82.5 -> 82") << QPoint(100, 100) << 35 << QPoint(82, 82);
    // The difference is rounded, not the half side: 101 - 17.5 = 83.5 gives 84, whereas rounding
    // 17.5 to 18 first would give 83.
    QTest::newRow("35 at 101: 83.5 -> 84") << QPoint(101, 100) << 35 << QPoint(84, 82);
    QTest::newRow("even side has no half") << QPoint(100, 7) << 64 << QPoint(68, -25);
    // Below zero the even neighbour is still chosen: -17.5 goes to -18 and 1 - 17.5 = -16.5 goes
    // to -16.
    QTest::newRow("35 at 0: -17.5 -> -18") << QPoint(0, 1) << 35 << QPoint(-18, -16);
    QTest::newRow("side 10 at the origin") << QPoint(0, 0) << 10 << QPoint(-5, -5);
    // Coordinates may be negative, as on a screen left of the main one, and are not held at 0.
    QTest::newRow("negative screen coordinates") << QPoint(-1200, 5) << 35 << QPoint(-1218, -12);
}

void ZoomGeometryTest::cornerHalvesGoToEven() {
    QFETCH(QPoint, pointer);
    QFETCH(int, side);
    QFETCH(QPoint, corner);
    QCOMPARE(sharpline::sourceCorner(pointer, side), corner);
}

void ZoomGeometryTest::windowStaysSquare_data() {
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QSize>("square");
    QTest::addColumn<QSize>("picture");
    QTest::newRow("300 x 200") << QSize(300, 200) << QSize(200, 200) << QSize(199, 199);
    // The height sets the side, even when the window is narrower than it is high.
    QTest::newRow("narrow") << QSize(120, 400) << QSize(400, 400) << QSize(399, 399);
    // The picture is one pixel smaller than the window, but an empty window gives 0 and not -1.
    QTest::newRow("empty") << QSize(0, 0) << QSize(0, 0) << QSize(0, 0);
}

void ZoomGeometryTest::windowStaysSquare() {
    QFETCH(QSize, outer);
    QFETCH(QSize, square);
    QFETCH(QSize, picture);
    QCOMPARE(sharpline::squareOuterSize(outer), square);
    QCOMPARE(sharpline::zoomPictureSize(sharpline::squareOuterSize(outer)), picture);
}

void ZoomGeometryTest::stretchRepeatsPixels_data() {
    // A one-row source of distinct pixels, and how many target pixels each one covers in order.
    QTest::addColumn<int>("sourceWidth");
    QTest::addColumn<int>("side");
    QTest::addColumn<QList<int>>("runs");
    QTest::newRow("2 -> 4") << 2 << 4 << QList<int>{2, 2};
    QTest::newRow("3 -> 7") << 3 << 7 << QList<int>{3, 2, 2};
    // The runs fit taking source pixel at x 4 / 10, rounded down: targets 0 to 2 read pixel 0, 3
    // and 4 read pixel 1, 5 to 7 read pixel 2.
    QTest::newRow("4 -> 10") << 4 << 10 << QList<int>{3, 2, 3, 2};
    QTest::newRow("3 -> 3") << 3 << 3 << QList<int>{1, 1, 1};
    // Shrinking follows the same rule: target 1 reads 1 x 4 / 2 = 2, so pixels 1 and 3 get a run
    // of 0.
    QTest::newRow("4 -> 2 drops every other") << 4 << 2 << QList<int>{1, 0, 1, 0};
}

void ZoomGeometryTest::stretchRepeatsPixels() {
    QFETCH(int, sourceWidth);
    QFETCH(int, side);
    QFETCH(QList<int>, runs);
    // Same pattern down the columns so both directions are checked.
    QImage source(sourceWidth, sourceWidth, QImage::Format_RGB32);
    for (int y = 0; y < sourceWidth; ++y) {
        for (int x = 0; x < sourceWidth; ++x) {
            source.setPixel(x, y, qRgb(40 * x, 40 * y, 99));
        }
    }
    const QImage out = sharpline::stretchNearest(source, side);
    QCOMPARE(out.size(), QSize(side, side));
    // Runs on across all the runs, so each one begins where the last ended; a run of 0 moves it no
    // further.
    int at = 0;
    for (int i = 0; i < runs.size(); ++i) {
        for (int k = 0; k < runs[i]; ++k, ++at) {
            QCOMPARE(out.pixel(at, 0), qRgb(40 * i, 0, 99));
            QCOMPARE(out.pixel(0, at), qRgb(0, 40 * i, 99));
        }
    }
    // The runs must add up to the side, or part of the edge would go unchecked.
    QCOMPARE(at, side);
}

void ZoomGeometryTest::stretchCopiesColoursUnchanged() {
    // 64 -> 200 is the magnifier's factor 5 in a 200-pixel window: no colour may be blended.
    QImage source(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            source.setPixel(x, y, qRgb((x * 37) & 255, (y * 91) & 255, (x ^ y) & 255));
        }
    }
    const QImage out = sharpline::stretchNearest(source, 200);
    QSet<QRgb> colours;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            colours.insert(source.pixel(x, y));
        }
    }
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Smoothing would mix neighbours into colours the source lacks. This finds such
            // mixtures but not misplaced pixels, which the corner checks below cover in part.
            QVERIFY(colours.contains(out.pixel(x, y)));
        }
    }
    QCOMPARE(out.pixel(0, 0), source.pixel(0, 0));
    // 199 x 64 / 200 = 63.68, rounded down to the last source pixel, so the far corner stays
    // inside the source.
    QCOMPARE(out.pixel(199, 199), source.pixel(63, 63));
    // With no target size or no source there is nothing to draw, and the result is a null image.
    QVERIFY(sharpline::stretchNearest(source, 0).isNull());
    QVERIFY(sharpline::stretchNearest(QImage(), 50).isNull());
}

// QImage works without an application object, so none is created.
QTEST_APPLESS_MAIN(ZoomGeometryTest)
#include "zoom_geometry_test.moc"
