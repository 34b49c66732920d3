/*
 * Drives a FocusMeter with synthetic bar pictures whose order of sharpness is known, and checks
 * the series, texts and signals it produces. measure() returns before the figures are there and
 * the measured signal reports each result later, so the checks on figures first wait for the
 * signal count with QTRY_COMPARE. The cases cover shot order, clearing while work is pending,
 * history boxes placed ahead of their figures, and the new series that a change of picture size
 * starts. The thumbnail check needs no meter and works on sizes alone.
 */
#include "focus/focus_meter.h"

#include <QSignalSpy>
#include <QTest>

using namespace sharpline;

namespace {

// Vertical bars softened by a running mean of `blur` pixels: more blur, less contrast.
QImage bars(int blur) {
    QImage image(256, 128, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            int sum = 0;
            // Takes blur + 1 samples starting at x, so a blur of 0 keeps hard steps between 30 and
            // 220. With a blur of 3 the pixel at x = 5 sees three dark samples and one bright one,
            // and 310 / 4 gives 77.
            for (int k = 0; k <= blur; ++k) {
                sum += ((x + k) / 8) % 2 ? 220 : 30;
            }
            const int v = sum / (blur + 1);
            image.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return image;
}

}  // namespace

class FocusMeterTest : public QObject {
    Q_OBJECT
  private slots:
    void resultsArriveInShotOrder();
    void clearDropsTheOldSeries();
    void historyBoxesWaitForTheirFigures();
    void anotherPictureSizeStartsANewSeries();
    void thumbnailsAreTold_data();
    void thumbnailsAreTold();
};

void FocusMeterTest::resultsArriveInShotOrder() {
    FocusMeter meter;
    QSignalSpy measured(&meter, &FocusMeter::measured);
    const QRect area(16, 16, 200, 90);
    std::vector<double> expected;
    // Shot order and order of sharpness differ here: the unblurred picture comes second, which is
    // why the best contrast further down must be shot number 2.
    for (int blur : {6, 0, 3, 9, 1}) {
        const QImage picture = bars(blur);
        // A direct call supplies the reference figure that the meter has to store for the same
        // picture and area.
        expected.push_back(measureFocus(picture, area).contrast);
        meter.measure(picture, area, QStringLiteral("focus.jpg"));
    }
    QTRY_COMPARE(measured.size(), 5);
    const std::vector<FocusShot>& shots = meter.series().shots();
    for (std::size_t i = 0; i < shots.size(); ++i) {
        QCOMPARE(shots[i].number, int(i) + 1);
        // The signal's first argument is the shot's id, so this ties the order of the signals to
        // the order of the series.
        QCOMPARE(measured[int(i)].at(0).toInt(), shots[i].id);
        QCOMPARE(shots[i].figures.contrast, expected[i]);
        QCOMPARE(shots[i].area, area);
    }
    QCOMPARE(meter.series().best(FigureKind::Contrast)->number, 2);
    QVERIFY(meter.statusText().startsWith(QStringLiteral("Contrast ")));
    QVERIFY(meter.statusText().endsWith(QStringLiteral(" %)")));
    // Spying starts only now, so the count covers the switch of kind and not the five
    // measurements. The bars hold no stars, hence the text that follows.
    QSignalSpy changed(&meter, &FocusMeter::changed);
    meter.setKind(FigureKind::StarHfr);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(meter.statusText(), QStringLiteral("Star HFR: no stars"));
}

void FocusMeterTest::clearDropsTheOldSeries() {
    FocusMeter meter;
    QSignalSpy measured(&meter, &FocusMeter::measured);
    for (int i = 0; i < 3; ++i) {
        meter.measure(bars(i), QRect(0, 0, 256, 128), QStringLiteral("focus.jpg"));
    }
    meter.clear();  // before any result is in
    // Lets the pending work run out first, so that a late result of the old series would show up
    // in the counts below.
    meter.waitForIdle();
    meter.measure(bars(0), QRect(0, 0, 256, 128), QStringLiteral("focus.jpg"));
    QTRY_COMPARE(measured.size(), 1);
    QCOMPARE(meter.series().shots().size(), std::size_t(1));
    QCOMPARE(meter.series().shots()[0].number, 1);
    // Numbers restart with a new series but ids run on: the three dropped shots used up 1 to 3.
    QCOMPARE(meter.series().shots()[0].id, 4);
}

void FocusMeterTest::historyBoxesWaitForTheirFigures() {
    FocusMeter meter;
    QSignalSpy measured(&meter, &FocusMeter::measured);
    meter.snapshotTaken(0);  // nothing shown yet: no shot to place
    QCOMPARE(meter.historyLabels().texts[0], QString());
    meter.measure(bars(0), QRect(0, 0, 256, 128), QStringLiteral("focus.jpg"));
    // The box is tied to the shot while its figure is still pending, and the text appears once the
    // result is in.
    meter.snapshotTaken(2);
    QTRY_COMPARE(measured.size(), 1);
    QVERIFY(meter.historyLabels().texts[2].startsWith(QStringLiteral("#1 Contrast ")));
    meter.historyClosed();
    QCOMPARE(meter.historyLabels().texts[2], QString());
}

// SMALL to LARGE is no change of focus: the figures of two sizes do not compare.
void FocusMeterTest::anotherPictureSizeStartsANewSeries() {
    FocusMeter meter;
    QSignalSpy measured(&meter, &FocusMeter::measured);
    for (int blur : {0, 3}) {
        meter.measure(bars(blur), QRect(0, 0, 256, 128), QStringLiteral("focus.jpg"));
    }
    QTRY_COMPARE(measured.size(), 2);
    QVERIFY(meter.seriesNote().isEmpty());
    const QImage larger = bars(3).scaled(512, 256);
    meter.measure(larger, QRect(0, 0, 512, 256), QStringLiteral("focus.jpg"));
    QTRY_COMPARE(measured.size(), 3);
    QCOMPARE(meter.series().shots().size(), std::size_t(1));
    QCOMPARE(meter.series().shots()[0].number, 1);
    QCOMPARE(meter.seriesNote(), QStringLiteral("New series: the pictures are now 512 x 256"));
    // The first shot of a series has no predecessor to be compared with, so the text may not carry
    // a percentage.
    QVERIFY(!meter.statusText().contains(QLatin1Char('%')));
    // The same size again goes on with the series; "Clear" forgets the note.
    meter.measure(larger, QRect(0, 0, 512, 256), QStringLiteral("focus.jpg"));
    QTRY_COMPARE(measured.size(), 4);
    QCOMPARE(meter.series().shots().size(), std::size_t(2));
    meter.clear();
    QVERIFY(meter.seriesNote().isEmpty());
}

void FocusMeterTest::thumbnailsAreTold_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("thumbnail");
    QTest::newRow("camera thumbnail") << QSize(160, 106) << true;
    QTest::newRow("upright thumbnail") << QSize(120, 160) << true;
    QTest::newRow("smallest size setting") << QSize(1536, 1024) << false;
    QTest::newRow("a small crop") << QSize(640, 480) << false;
    QTest::newRow("no picture") << QSize() << false;
}

void FocusMeterTest::thumbnailsAreTold() {
    QFETCH(QSize, picture);
    QFETCH(bool, thumbnail);
    QCOMPARE(isThumbnail(picture), thumbnail);
}

QTEST_GUILESS_MAIN(FocusMeterTest)
#include "focus_meter_test.moc"
