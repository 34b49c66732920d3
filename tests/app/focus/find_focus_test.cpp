/*
 * Checks the focus search in two layers: the curve fit alone, on noise-free points worked out from
 * the lens model's own formulas, and then whole runs against a simulated lens. A run test sets the
 * lens's position, best position and backlash, hands the lens to a rig, lets the finder drive and
 * measure through that rig, and then asks the rig how much blur is really left. Focus is judged by
 * that blur as well as by the finder's own report, so a confident but wrong result fails.
 */
#include "focus/find_focus.h"
#include "focus/focus_curve.h"

#include "support/model_lens_rig.h"

#include <QTest>

#include <cmath>
#include <vector>

using namespace sharpline;
using sharpline::testing::ModelLens;
using sharpline::testing::ModelLensRig;

// Lets QTest carry a FigureKind through addColumn and QFETCH; Qt needs a metatype for a type of
// the program's own.
Q_DECLARE_METATYPE(sharpline::FigureKind)

namespace {

// Blur left at the end, in pixels of the large picture: what a user sees of a miss.
constexpr double kBlurTolerance = 0.5;

// Positions run from 0 in equal steps, so 11 points 30 apart cover 0 to 300. No noise is added,
// which leaves the fit itself to answer for any error.
std::vector<FocusPoint> curvePoints(FigureKind kind, double best, double step, int count) {
    ModelLens lens;
    std::vector<FocusPoint> points;
    for (int i = 0; i < count; ++i) {
        const double position = i * step;
        // Blur grows in proportion to the distance from the best position, on both sides alike, so
        // either figure is symmetrical round it.
        const double blur = lens.lens.blurPerStep * std::fabs(position - best);
        // Star HFR joins the star's own radius and the blur as a root of squares and is smallest
        // at the best position: a radius of 4 and a blur of 3 give 5. Contrast peaks there
        // instead, and is down to half its peak where the blur equals contrastBlur.
        const double value =
            kind == FigureKind::StarHfr
                ? std::hypot(lens.starRadius, blur)
                : lens.contrastPeak / (1 + (blur / lens.contrastBlur) * (blur / lens.contrastBlur));
        points.push_back({position, value, 0});
    }
    return points;
}

// The finder lives for this one call. A test that must reach it during the run, as the abort test
// does, has to build its own.
FindFocusResult runOn(ModelLensRig& rig, FigureKind kind, FindFocusSettings settings = {}) {
    FindFocus finder(rig, kind, settings);
    return finder.run();
}

}  // namespace

class FindFocusTest : public QObject {
    Q_OBJECT
  private slots:
    void curveFindsTheBestPosition_data();
    void curveFindsTheBestPosition();
    void curveFaultsNameWhatIsWrong();
    void endsNearTheBestFromAnywhere_data();
    void endsNearTheBestFromAnywhere();
    void flatStartStillConverges();
    void abortDrivesBackToTheStart();
    void lostCameraEndsTheRunWithItsReason();
    void refusedSmallStepsArePadded();
};

// The samples lie 30 apart from 0 to 300. A best of 143 falls between 120 and 150, so taking the
// sharpest sample would miss by 7; 95 and 205 also leave arms of unequal length.
void FindFocusTest::curveFindsTheBestPosition_data() {
    QTest::addColumn<FigureKind>("kind");
    QTest::addColumn<double>("best");
    QTest::newRow("Star HFR, best between points") << FigureKind::StarHfr << 143.0;
    QTest::newRow("Star HFR, best off centre") << FigureKind::StarHfr << 95.0;
    QTest::newRow("Contrast, best between points") << FigureKind::Contrast << 143.0;
    QTest::newRow("Contrast, best off centre") << FigureKind::Contrast << 205.0;
}

void FindFocusTest::curveFindsTheBestPosition() {
    QFETCH(FigureKind, kind);
    QFETCH(double, best);
    const std::vector<FocusPoint> points = curvePoints(kind, best, 30, 11);
    const std::optional<FocusCurve> curve = fitFocusCurve(kind, points);
    QVERIFY(curve.has_value());
    // 3 steps is a tenth of the spacing between points, so the fit has to interpolate to pass.
    QVERIFY2(std::fabs(curve->bestPosition - best) < 3,
             qPrintable(QString::number(curve->bestPosition)));
    QVERIFY(curve->rSquared > 0.99);
    QVERIFY(curve->worstToBest > 1.5);
    QCOMPARE(curveFault(*curve, points), std::string());
}

void FindFocusTest::curveFaultsNameWhatIsWrong() {
    // All points on one arm: the best lies outside them.
    std::vector<FocusPoint> oneSide = curvePoints(FigureKind::StarHfr, 500, 30, 8);
    // The points span 0 to 210 while the best is at 500. The fit may give up or return a curve
    // that curveFault rejects; the || keeps a missing curve from being dereferenced.
    std::optional<FocusCurve> curve = fitFocusCurve(FigureKind::StarHfr, oneSide);
    QVERIFY(!curve ||
            curveFault(*curve, oneSide) == "too few points on one side of the best position");
    // A sweep too short to change the figure.
    std::vector<FocusPoint> flat = curvePoints(FigureKind::StarHfr, 15, 3, 11);
    // These points cover 0 to 30 with the best at 15, so the lens is never more than 15 steps out.
    curve = fitFocusCurve(FigureKind::StarHfr, flat);
    QVERIFY(curve.has_value());
    QCOMPARE(curveFault(*curve, flat), std::string("the sweep hardly changed the figure"));
    // Points that jump about.
    std::vector<FocusPoint> scattered = curvePoints(FigureKind::StarHfr, 150, 30, 11);
    // Raises points 0, 2, 4 and so on by 60 percent. The point at the best position, index 5 at
    // 150, keeps its value while its neighbours jump, so no smooth curve passes near them all.
    for (std::size_t i = 0; i < scattered.size(); i += 2) {
        scattered[i].value *= 1.6;
    }
    curve = fitFocusCurve(FigureKind::StarHfr, scattered);
    QVERIFY(curve.has_value());
    QCOMPARE(curveFault(*curve, scattered),
             std::string("the points scatter too much round the curve"));
}

void FindFocusTest::endsNearTheBestFromAnywhere_data() {
    QTest::addColumn<FigureKind>("kind");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("best");
    QTest::addColumn<int>("backlash");
    for (const FigureKind kind : {FigureKind::StarHfr, FigureKind::Contrast}) {
        const char* name = kind == FigureKind::StarHfr ? "Star HFR" : "Contrast";
        QTest::addRow("%s, start below the best", name) << kind << 250 << 430 << 0;
        QTest::addRow("%s, start above the best", name) << kind << 700 << 430 << 0;
        QTest::addRow("%s, start at the best", name) << kind << 430 << 430 << 0;
        QTest::addRow("%s, backlash 25", name) << kind << 600 << 380 << 25;
        QTest::addRow("%s, best near the near end", name) << kind << 500 << 40 << 15;
        QTest::addRow("%s, best near the far end", name) << kind << 300 << 975 << 15;
    }
}

void FindFocusTest::endsNearTheBestFromAnywhere() {
    QFETCH(FigureKind, kind);
    QFETCH(int, start);
    QFETCH(int, best);
    QFETCH(int, backlash);
    ModelLens lens;
    lens.lens.position = start;
    lens.lens.bestPosition = best;
    lens.lens.backlash = backlash;
    ModelLensRig rig(lens, kind, 7);
    const FindFocusResult result = runOn(rig, kind);
    QVERIFY2(result.end == FindFocusResult::End::Focused, result.message.c_str());
    QVERIFY2(rig.blurNow() <= kBlurTolerance, qPrintable(QString("blur %1 px at optics %2")
                                                             .arg(rig.blurNow())
                                                             .arg(rig.lens().opticalPosition())));
    // The result counts from where the run began, not from the lens's own zero: a start at 250 and
    // an end at 430 give 180.
    QCOMPARE(result.position, rig.lens().motorPosition() - start);
    QVERIFY(result.confirmation.has_value());
}

void FindFocusTest::flatStartStillConverges() {
    // So far out that no star stands clear: the search has to grow its steps to find any.
    ModelLens lens;
    // 730 steps from the best, further out than the table's widest row, which starts 675 away.
    lens.lens.position = 30;
    lens.lens.bestPosition = 760;
    lens.lens.backlash = 20;
    ModelLensRig rig(lens, FigureKind::StarHfr, 3);
    const FindFocusResult result = runOn(rig, FigureKind::StarHfr);
    QVERIFY2(result.end == FindFocusResult::End::Focused, result.message.c_str());
    QVERIFY2(rig.blurNow() <= kBlurTolerance, qPrintable(QString::number(rig.blurNow())));
}

void FindFocusTest::abortDrivesBackToTheStart() {
    ModelLens lens;
    lens.lens.position = 200;
    lens.lens.bestPosition = 600;
    lens.lens.backlash = 30;
    ModelLensRig rig(lens, FigureKind::Contrast, 5);
    FindFocus finder(rig, FigureKind::Contrast, {});
    // The hook captures the finder, so it is set between building the finder and calling run().
    rig.onMeasure = [&](int count) {
        if (count == 6) {
            finder.abort();
        }
    };
    const FindFocusResult result = finder.run();
    QCOMPARE(result.end, FindFocusResult::End::Aborted);
    // The motor is back at 200 and the result says 0: the same place, counted from the start.
    QCOMPARE(rig.lens().motorPosition(), 200);
    QCOMPARE(result.position, 0);
    QVERIFY(result.message.find("back where it started") != std::string::npos);
}

void FindFocusTest::lostCameraEndsTheRunWithItsReason() {
    // The first pass makes drives fail, the second measurements, both from the third measurement
    // on.
    for (const bool drives : {true, false}) {
        ModelLens lens;
        ModelLensRig rig(lens, FigureKind::Contrast, 5);
        rig.onMeasure = [&](int count) {
            if (count == 3) {
                (drives ? rig.failDrives : rig.failMeasures) = true;
            }
        };
        const FindFocusResult result = runOn(rig, FigureKind::Contrast);
        QCOMPARE(result.end, FindFocusResult::End::Failed);
        QVERIFY2(result.message.find("Camera is no longer available.") != std::string::npos,
                 result.message.c_str());
    }
}

void FindFocusTest::refusedSmallStepsArePadded() {
    // A drive that refuses moves under 10 steps still gets the lens there, from one direction.
    ModelLens lens;
    lens.lens.position = 350;
    lens.lens.bestPosition = 520;
    lens.lens.backlash = 12;
    // minStep is the lens's limit and smallestStep below is what the finder is told of it, so both
    // are 10.
    lens.lens.minStep = 10;
    ModelLensRig rig(lens, FigureKind::StarHfr, 9);
    FindFocusSettings settings;
    settings.smallestStep = 10;
    const FindFocusResult result = runOn(rig, FigureKind::StarHfr, settings);
    QVERIFY2(result.end == FindFocusResult::End::Focused, result.message.c_str());
    QVERIFY2(rig.blurNow() <= kBlurTolerance, qPrintable(QString::number(rig.blurNow())));
}

QTEST_GUILESS_MAIN(FindFocusTest)
#include "find_focus_test.moc"
