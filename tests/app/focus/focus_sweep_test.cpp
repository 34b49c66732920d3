// The figures against the simulated camera's focus sweep: every shot rendered at the sweep's
// blur, written as the camera writes it and decoded as the program decodes it.
#include "focus/focus_figures.h"
#include "focus/hyperbola_fit.h"

#include "scene/jpeg_file.h"
#include "scene/scene.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace sharpline;

namespace {

// The camera's middle size: the same framing and sweep as the large one, at under half the cost.
constexpr int kWidth = 2048;
constexpr int kHeight = 1360;
// The fit wants five points on either side of the best shot, so a sweep needs at least eleven
// shots to have a fitted minimum at all.
constexpr int kShots = 15;
constexpr int kFineQuality = 92;

// Ranks 1..n, ties sharing their mean rank.
std::vector<double> ranks(const std::vector<double>& values) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return values[a] < values[b]; });
    std::vector<double> rank(values.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        // Equal values are neighbours after the sort, so extending j to the right finds the whole
        // group of ties.
        while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) {
            ++j;
        }
        for (std::size_t k = i; k <= j; ++k) {
            // i and j count from 0 and ranks from 1, hence the added 1. Since ties get one shared
            // rank, the order in which the sort left them does not matter.
            rank[order[k]] = (static_cast<double>(i + j) / 2) + 1;
        }
        i = j + 1;
    }
    return rank;
}

// Rank correlation: the ordinary correlation formula applied to ranks, so only the order of the
// values counts and not the shape of the curve between them. Both lists must have the same length.
double spearman(const std::vector<double>& a, const std::vector<double>& b) {
    const std::vector<double> ra = ranks(a);
    const std::vector<double> rb = ranks(b);
    // Ties share their mean rank and so leave the sum of the ranks unchanged, which makes this
    // mean exact in either case; for 15 shots it is 8.
    const double mean = (static_cast<double>(a.size()) + 1) / 2;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (ra[i] - mean) * (rb[i] - mean);
        saa += (ra[i] - mean) * (ra[i] - mean);
        sbb += (rb[i] - mean) * (rb[i] - mean);
    }
    return sab / std::sqrt(saa * sbb);
}

// Areas of the 2048 x 1360 picture.
const QRect kStarField(0, 0, 1024, 600);
const QRect kLettering(100, 1225, 867, 105);
const QRect kBarChart(1024, 680, 942, 490);

// One rendered shot: the blur it was drawn with, which is the truth to compare against, and the
// figures measured in three areas of the same picture.
struct Shot {
    double blur;
    FocusFigures stars, lettering, bars;
};

}  // namespace

// initTestCase renders and measures the whole sweep once, and the two tests then only read shots_.
// The first compares the order of the figures with the order of the true blurs, the second asks
// whether the fitted curve finds the sharpest shot.
class FocusSweepTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void figuresRankShotsByTheirBlur_data();
    void figuresRankShotsByTheirBlur();
    void fittedMinimumLiesAtTheSharpestShot();

  private:
    // In shooting order: index i holds shot i + 1.
    std::vector<Shot> shots_;
};

// Qt Test calls this once before the other tests and skips them if a check in here fails, so they
// can count on a complete sweep.
void FocusSweepTest::initTestCase() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("focus.jpg")).toStdString();
    // A fixed seed gives the same blurs for the same shot numbers on each run.
    constexpr uint32_t kSeed = 7;
    for (int shot = 1; shot <= kShots; ++shot) {
        const double blur = qxsim::focusSweepRadius(kSeed, static_cast<uint32_t>(shot));
        // The same file is overwritten for each shot; the picture is decoded and measured before
        // the next one replaces it.
        QVERIFY(qxsim::writeJpeg(path, qxsim::renderScene(kWidth, kHeight, blur), kFineQuality));
        QImageReader reader(QString::fromStdString(path));
        const QImage picture = reader.read();
        QVERIFY2(!picture.isNull(), qPrintable(reader.errorString()));
        shots_.push_back({blur, measureFocus(picture, kStarField),
                          measureFocus(picture, kLettering), measureFocus(picture, kBarChart)});
        qDebug("shot %2d blur %6.2f  stars %6.3f (%3d)  lettering %8.2f  bars %8.2f", shot, blur,
               shots_.back().stars.halfFluxRadius.value_or(-1), shots_.back().stars.stars,
               shots_.back().lettering.contrast, shots_.back().bars.contrast);
    }
}

void FocusSweepTest::figuresRankShotsByTheirBlur_data() {
    QTest::addColumn<int>("area");  // 0 star field, 1 lettering, 2 bar chart
    QTest::addColumn<int>("kind");
    QTest::newRow("Star HFR on the star field") << 0 << int(FigureKind::StarHfr);
    QTest::newRow("Contrast on the lettering") << 1 << int(FigureKind::Contrast);
    QTest::newRow("Contrast on the bar chart") << 2 << int(FigureKind::Contrast);
}

void FocusSweepTest::figuresRankShotsByTheirBlur() {
    QFETCH(int, area);
    QFETCH(int, kind);
    const auto figureKind = static_cast<FigureKind>(kind);
    std::vector<double> blur, softness;
    for (const Shot& shot : shots_) {
        const FocusFigures& figures = area == 0   ? shot.stars
                                      : area == 1 ? shot.lettering
                                                  : shot.bars;
        const std::optional<double> value = figures.value(figureKind);
        QVERIFY2(value.has_value(), "a shot without stars");
        blur.push_back(shot.blur);
        // Softness rises with the blur whichever way the figure points.
        softness.push_back(higherIsSharper(figureKind) ? -*value : *value);
    }
    const double rho = spearman(blur, softness);
    qInfo("rank correlation %.4f", rho);
    // With 15 shots and no ties this allows the squared rank differences to add up to 28; swapping
    // two neighbouring shots costs only 2 and still gives 0.996.
    QVERIFY2(rho >= 0.95, qPrintable(QStringLiteral("rank correlation %1").arg(rho)));
}

void FocusSweepTest::fittedMinimumLiesAtTheSharpestShot() {
    std::vector<CurvePoint> points;
    for (std::size_t i = 0; i < shots_.size(); ++i) {
        points.push_back({static_cast<double>(i + 1), *shots_[i].stars.halfFluxRadius});
    }
    // The sharpest shot is taken from the blur used for rendering, not from the measured radii, so
    // the fit is compared with an independent answer.
    const auto sharpest = std::min_element(
        shots_.begin(), shots_.end(), [](const Shot& a, const Shot& b) { return a.blur < b.blur; });
    const double sharpestShot = static_cast<double>(sharpest - shots_.begin() + 1);
    const std::optional<HyperbolaFit> fit = fitHyperbola(points);
    QVERIFY(fit.has_value());
    qInfo("fitted minimum at shot %.2f (%.3f px), sharpest shot %.0f", fit->centre, fit->minimum,
          sharpestShot);
    // The fitted centre may lie between two shots, so it is given one shot of leeway to either
    // side.
    QVERIFY2(std::fabs(fit->centre - sharpestShot) <= 1.0,
             qPrintable(QStringLiteral("fitted minimum at %1, sharpest shot %2")
                            .arg(fit->centre)
                            .arg(sharpestShot)));
}

QTEST_GUILESS_MAIN(FocusSweepTest)
#include "focus_sweep_test.moc"
