/*
 * Feeds fitHyperbola with computed focus sweeps whose true minimum is known, and checks both the
 * fits it makes and those it must refuse. The sweep helper supplies the points, optionally with
 * noise or with a focus that turns back part of the way through. A fit needs five points on each
 * side of the best position, counted before any turn.
 */
#include "focus/hyperbola_fit.h"

#include <QTest>

#include <cmath>
#include <random>
#include <vector>

using namespace sharpline;

namespace {

// Half-flux radii of shots 1..count while the focus moves `step` per shot through its best
// position at shot `best`, after which it turns back from shot `turn` on; with noise.
std::vector<CurvePoint> sweep(int count, double best, double step, int turn, double noise) {
    // The fixed seed makes the noise repeat from run to run.
    std::mt19937 random(11);
    std::normal_distribution<double> grain(0.0, noise);
    std::vector<CurvePoint> points;
    for (int shot = 1; shot <= count; ++shot) {
        // After the turn the position runs backwards: with `turn` at 13, shot 14 is back at
        // position 12 and shot 15 at 11. A turn of 99 lies beyond all the counts used here, so
        // those sweeps never turn.
        const double position = shot <= turn ? shot : 2.0 * turn - shot;
        const double defocus = step * (position - best);
        // The radius bottoms out at 1.5 where the position equals `best`. For a best of 6.4 and a
        // step of 1.2, shot 6 is off by 0.48 and gets about 1.575. The noise scales with the
        // radius.
        points.push_back(
            {double(shot), std::sqrt(1.5 * 1.5 + defocus * defocus) * (1 + grain(random))});
    }
    return points;
}

}  // namespace

class HyperbolaFitTest : public QObject {
    Q_OBJECT
  private slots:
    void minimumLiesWithinOneShotOfTheBest_data();
    void minimumLiesWithinOneShotOfTheBest();
    void noFitWithoutFivePointsOnBothSides_data();
    void noFitWithoutFivePointsOnBothSides();
};

void HyperbolaFitTest::minimumLiesWithinOneShotOfTheBest_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("best");
    QTest::addColumn<int>("turn");
    QTest::addColumn<double>("noise");
    QTest::newRow("exact, between shots") << 13 << 6.4 << 99 << 0.0;
    QTest::newRow("3 % noise") << 15 << 8.0 << 99 << 0.03;
    QTest::newRow("off-centre, 3 % noise") << 20 << 6.0 << 99 << 0.03;
    QTest::newRow("sweep turns back after shot 13") << 18 << 7.3 << 13 << 0.02;
}

void HyperbolaFitTest::minimumLiesWithinOneShotOfTheBest() {
    QFETCH(int, count);
    QFETCH(double, best);
    QFETCH(int, turn);
    QFETCH(double, noise);
    const std::vector<CurvePoint> points = sweep(count, best, 1.2, turn, noise);
    const std::optional<HyperbolaFit> fit = fitHyperbola(points);
    QVERIFY(fit.has_value());
    QVERIFY2(std::fabs(fit->centre - best) <= 1.0, qPrintable(QString::number(fit->centre)));
    QVERIFY(std::fabs(fit->at(fit->centre) - fit->minimum) < 1e-9);
    // Wide bounds around the true 1.5, as noise shifts the minimum; the exact row is held to 1e-6
    // below.
    QVERIFY(fit->minimum > 0.5 && fit->minimum < 3);
    if (noise == 0) {
        QVERIFY(std::fabs(fit->centre - best) < 1e-6);
        QVERIFY(std::fabs(fit->minimum - 1.5) < 1e-6);
    }
    QVERIFY(fit->to <= turn + 1);  // the points after the turn are left out
}

void HyperbolaFitTest::noFitWithoutFivePointsOnBothSides_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("best");
    QTest::addColumn<int>("turn");
    QTest::newRow("four before the best") << 15 << 5.0 << 99;
    QTest::newRow("four after the best") << 10 << 6.0 << 99;
    // Only shots 7 to 10 lie beyond the best before the focus comes back, and the later shots must
    // not make up the missing fifth.
    QTest::newRow("turns back four after the best") << 20 << 6.0 << 10;
    QTest::newRow("no points") << 0 << 1.0 << 99;
}

void HyperbolaFitTest::noFitWithoutFivePointsOnBothSides() {
    QFETCH(int, count);
    QFETCH(double, best);
    QFETCH(int, turn);
    QVERIFY(!fitHyperbola(sweep(count, best, 1.2, turn, 0)).has_value());
    // Exactly five each side is enough.
    QVERIFY(fitHyperbola(sweep(11, 6.0, 1.2, 99, 0)).has_value());
}

QTEST_GUILESS_MAIN(HyperbolaFitTest)
#include "hyperbola_fit_test.moc"
