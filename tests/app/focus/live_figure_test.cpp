/*
 * Checks a running mean and its spread over the last three frames, and that it has no value while
 * empty.
 */
#include "focus/live_figure.h"

#include <QTest>

using namespace sharpline;

class LiveFigureTest : public QObject {
    Q_OBJECT
  private slots:
    void smoothsOverTheLastFramesAndShowsTheirSpread();
};

void LiveFigureTest::smoothsOverTheLastFramesAndShowsTheirSpread() {
    LiveFigure figure(3);
    QVERIFY(!figure.mean().has_value());
    QVERIFY(figure.text().isEmpty());
    figure.add(10);
    // A single frame has no spread, so the noise is 0.
    QCOMPARE(figure.noise(), 0.0);
    figure.add(12);
    figure.add(14);
    QCOMPARE(*figure.mean(), 12.0);
    // This is the sample deviation: squares of 4, 0 and 4, divided by 3 - 1, give 4, whose root is
    // 2.
    QCOMPARE(figure.noise(), 2.0);
    QCOMPARE(figure.text(), QStringLiteral("12.0 \u00B1 2.0"));
    figure.add(100);  // the oldest frame drops out
    QCOMPARE(*figure.mean(), 42.0);
    figure.clear();
    QVERIFY(!figure.mean().has_value());
}

QTEST_GUILESS_MAIN(LiveFigureTest)
#include "live_figure_test.moc"
