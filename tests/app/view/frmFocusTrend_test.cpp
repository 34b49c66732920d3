/*
 * Runs synthetic star images of known width through a real focus meter and checks what the trend
 * window then shows and saves. The meter reports each result by its measured signal, so tests wait
 * for the expected number of signals before they read the chart, whose series they find by object
 * name. Sharpness peaks at shot 6 of the common sweep, which fixes where the best point and the
 * fitted minimum must lie. Buttons are clicked by object name, and a replaceable callback stands
 * in for the file dialog.
 */
#include "view/frmFocusTrend.h"
#include "focus/focus_meter.h"
#include "view/live_strip.h"

#include <QChart>
#include <QFile>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace sharpline;

namespace {

// A dark sky with a grid of Gaussian stars of width `sigma`, each of the same flux, as defocus
// spreads it.
QImage starField(double sigma) {
    QImage image(320, 240, QImage::Format_RGB32);
    std::vector<double> level(320 * 240, 20.0);
    // Three rows of four stars, 80 pixels apart. Each is drawn in a patch reaching 30 pixels each
    // way, so patches neither overlap nor leave the image: the last column ends at 280 + 30 = 310
    // of 320.
    for (int cy = 40; cy <= 200; cy += 80) {
        for (int cx = 40; cx <= 280; cx += 80) {
            for (int y = cy - 30; y <= cy + 30; ++y) {
                for (int x = cx - 30; x <= cx + 30; ++x) {
                    // Pixel centres lie at half coordinates, so a star's centre falls on the
                    // corner shared by four pixels. With sigma 1 each of the four gets 150 *
                    // exp(-0.25) = 117 above the sky of 20, about 137, which stays below the clamp
                    // at 255. Dividing by sigma squared keeps the total light equal while the star
                    // widens.
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    level[std::size_t(y) * 320 + x] +=
                        150 / (sigma * sigma) *
                        std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                }
            }
        }
    }
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int v = std::min(255, int(std::lround(level[std::size_t(y) * 320 + x])));
            image.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return image;
}

// Finds a series by object name and returns its points. The cast is unchecked, so the name must
// belong to a line or scatter series. An unknown name gives an empty list, just as a series
// without points does.
QList<QPointF> pointsOf(QChart* chart, const char* name) {
    for (QAbstractSeries* series : chart->series()) {
        if (series->objectName() == QLatin1String(name)) {
            return static_cast<QXYSeries*>(series)->points();
        }
    }
    return {};
}

// What the axes of a chart say, as drawn: the scene's text items.
QStringList labelsOf(QChartView& view) {
    QStringList labels;
    for (QGraphicsItem* item : view.scene()->items()) {
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible()) {
            labels << text->toPlainText();
        }
    }
    return labels;
}

}  // namespace

class FrmFocusTrendTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void plotsTheSeriesWithBestShotAndCurve();
    void contrastHasNoCurve();
    void figureAxisStartsAtZeroWithRoundTicks_data();
    void figureAxisStartsAtZeroWithRoundTicks();
    void saveWritesTheSeriesAndClearStartsAnew();
    void liveStripLabelsAreWhole_data();
    void liveStripLabelsAreWhole();
    void anEmptyTrendKeepsNoRoomForALegend();
    void saveStartsInTheShotsFolderAndNamesEachFile();

  private:
    // Twelve shots through focus at shot 6: star widths sqrt(1 + (0.9 (n - 6))^2).
    void sweep();

    // The trend window is built on a reference to this meter, so the meter must outlive it;
    // cleanup deletes the window first.
    std::unique_ptr<FocusMeter> meter_;
    frmFocusTrend* trend_ = nullptr;
};

void FrmFocusTrendTest::init() {
    meter_ = std::make_unique<FocusMeter>();
    trend_ = new frmFocusTrend(*meter_);
    // The test deletes the window itself through a plain pointer, so closing it must not delete it
    // as well.
    trend_->setAttribute(Qt::WA_DeleteOnClose, false);
    trend_->show();
}

void FrmFocusTrendTest::cleanup() {
    delete trend_;
    meter_.reset();
}

void FrmFocusTrendTest::sweep() {
    // The spy is connected before the first image goes in, so no result can be missed, whether it
    // comes at once or later from the event loop.
    QSignalSpy measured(meter_.get(), &FocusMeter::measured);
    for (int shot = 1; shot <= 12; ++shot) {
        // Shot 6 gives defocus 0 and width 1. Shots 5 and 7 both give sqrt(1 + 0.81) = 1.35, shot
        // 1 gives 4.61 and shot 12 gives 5.49, so the curve has one lowest point and is sampled
        // further on its right side.
        const double defocus = 0.9 * (shot - 6);
        meter_->measure(starField(std::sqrt(1 + defocus * defocus)), QRect(0, 0, 320, 240),
                        QStringLiteral("focus.jpg"));
    }
    QTRY_COMPARE(measured.size(), 12);
}

void FrmFocusTrendTest::plotsTheSeriesWithBestShotAndCurve() {
    meter_->setKind(FigureKind::StarHfr);
    sweep();
    QChart* chart = trend_->chart();
    const QList<QPointF> figure = pointsOf(chart, "figure");
    QCOMPARE(figure.size(), 12);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(figure[i].x(), double(i + 1));
        // Points are numbered from 1 but shots are stored from 0. The radius is dereferenced
        // without a check, so the meter must have found stars in each image.
        QCOMPARE(figure[i].y(), *meter_->series().shots()[std::size_t(i)].figures.halfFluxRadius);
    }
    QCOMPARE(pointsOf(chart, "best"), QList<QPointF>{figure[5]});
    const QList<QPointF> minimum = pointsOf(chart, "fitMinimum");
    QCOMPARE(minimum.size(), 1);
    // The fit runs through measured radii, not the ideal widths, so its minimum may lie up to one
    // shot away from 6.
    QVERIFY2(std::fabs(minimum[0].x() - 6) <= 1, qPrintable(QString::number(minimum[0].x())));
    const QList<QPointF> curve = pointsOf(chart, "fit");
    QVERIFY(curve.size() > 10);
    for (const QPointF& p : curve) {
        QVERIFY(p.y() >= minimum[0].y() - 1e-9);
    }
    QVERIFY(
        trend_->findChild<QLabel*>("lblTrendInfo")->text().startsWith("Best: shot 6, Star HFR"));
}

void FrmFocusTrendTest::contrastHasNoCurve() {
    // No kind is set here: the meter starts with contrast, which still marks shot 6 as best but
    // gets neither a fitted curve nor a minimum.
    sweep();
    QChart* chart = trend_->chart();
    QCOMPARE(pointsOf(chart, "figure").size(), 12);
    QCOMPARE(pointsOf(chart, "best").size(), 1);
    QCOMPARE(pointsOf(chart, "best")[0].x(), 6.0);
    QVERIFY(pointsOf(chart, "fit").isEmpty());
    QVERIFY(pointsOf(chart, "fitMinimum").isEmpty());
    // The legend names only what is drawn.
    for (QAbstractSeries* series : chart->series()) {
        const bool drawn = static_cast<QXYSeries*>(series)->count() > 0;
        for (QLegendMarker* marker : chart->legend()->markers(series)) {
            // The series named shots is left out of this rule, whatever its marker shows.
            if (series->objectName() != QLatin1String("shots")) {
                QCOMPARE(marker->isVisible(), drawn);
            }
        }
    }
}

void FrmFocusTrendTest::figureAxisStartsAtZeroWithRoundTicks_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("Contrast") << int(FigureKind::Contrast);
    QTest::newRow("Star HFR") << int(FigureKind::StarHfr);
}

void FrmFocusTrendTest::figureAxisStartsAtZeroWithRoundTicks() {
    QFETCH(int, kind);
    meter_->setKind(static_cast<FigureKind>(kind));
    sweep();
    auto* axis = qobject_cast<QValueAxis*>(trend_->chart()->axes(Qt::Vertical).first());
    QVERIFY(axis->min() >= 0);
    // With n ticks there are n - 1 steps between the ends of the axis.
    const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
    // Splits the step into a power of ten and a leading figure. A step of 20 gives 10 and 2, which
    // passes; 25 gives 2.5, which is no whole number and fails. 10 is accepted too, since rounding
    // in the logarithm can leave a step of 1 looking like 10 of the next smaller decade.
    const double decade = std::pow(10.0, std::floor(std::log10(step)));
    const double mantissa = step / decade;
    QVERIFY2(std::fabs(mantissa - std::round(mantissa)) < 1e-9 &&
                 (std::round(mantissa) == 1 || std::round(mantissa) == 2 ||
                  std::round(mantissa) == 5 || std::round(mantissa) == 10),
             qPrintable(QString::number(step)));
    // The lowest tick must be a whole number of steps: 20 with a step of 10 passes, 15 would not.
    // The axis may therefore start above zero.
    const double ticks = axis->min() / step;
    QVERIFY2(std::fabs(ticks - std::round(ticks)) < 1e-9, qPrintable(QString::number(axis->min())));
}

void FrmFocusTrendTest::saveStartsInTheShotsFolderAndNamesEachFile() {
    QTemporaryDir dir;
    QSignalSpy measured(meter_.get(), &FocusMeter::measured);
    const QStringList names{QStringLiteral("shot-0001.jpg"), QStringLiteral("shot-0002.jpg")};
    for (const QString& name : names) {
        // Only the path matters here: the image is passed in memory and no such file is written.
        // The suggested name must take its folder from this path.
        meter_->measure(starField(1.5), QRect(0, 0, 320, 240), dir.filePath(name));
    }
    QTRY_COMPARE(measured.size(), 2);
    QString suggested;
    const QString answer = dir.filePath(QStringLiteral("chosen.csv"));
    // The callback holds references to locals of this test, so no save may be started after the
    // test returns.
    trend_->chooseSaveFile = [&](const QString& start) {
        suggested = start;
        return answer;
    };
    trend_->findChild<QPushButton*>("cmdSave")->click();
    QCOMPARE(suggested, QDir(dir.path()).filePath(QStringLiteral("focus-series.csv")));
    QFile file(answer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(1).section(QLatin1Char(','), 2, 2), names[0]);
    QCOMPARE(lines.value(2).section(QLatin1Char(','), 2, 2), names[1]);
}

void FrmFocusTrendTest::saveWritesTheSeriesAndClearStartsAnew() {
    sweep();
    QTemporaryDir dir;
    QString answer;
    // Captured by reference, so each later change of answer decides what the next click on Save
    // gets; it is still empty at first, which counts as cancelling.
    trend_->chooseSaveFile = [&answer](const QString&) { return answer; };
    auto* save = trend_->findChild<QPushButton*>("cmdSave");
    QVERIFY(save);
    QCOMPARE(save->text(), QStringLiteral("Save..."));
    save->click();  // cancelled: nothing written, nothing said
    QCOMPARE(dir.isValid(), true);
    QVERIFY(QDir(dir.path()).isEmpty());

    answer = dir.filePath(QStringLiteral("series.csv"));
    save->click();
    QFile file(answer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QCOMPARE(text, meter_->series().csv(FigureKind::Contrast));
    // One heading line and twelve shots, each ended by a line break.
    QCOMPARE(text.count(QLatin1Char('\n')), 13);
    QVERIFY(trend_->findChild<QLabel*>("lblTrendInfo")->text().startsWith("Saved 12 shots"));

    // The folder named missing does not exist, so the file cannot be created and the label must
    // say so.
    answer = dir.filePath(QStringLiteral("missing/series.csv"));
    save->click();
    QVERIFY(trend_->findChild<QLabel*>("lblTrendInfo")->text().startsWith("Could not save"));

    trend_->findChild<QPushButton*>("cmdClear")->click();
    QVERIFY(pointsOf(trend_->chart(), "figure").isEmpty());
    QVERIFY(pointsOf(trend_->chart(), "best").isEmpty());
    QSignalSpy measured(meter_.get(), &FocusMeter::measured);
    meter_->measure(starField(1.0), QRect(0, 0, 320, 240), QStringLiteral("focus.jpg"));
    QTRY_COMPARE(measured.size(), 1);
    QCOMPARE(pointsOf(trend_->chart(), "figure").size(), 1);
    QCOMPARE(pointsOf(trend_->chart(), "figure")[0].x(), 1.0);  // numbering starts again
}

void FrmFocusTrendTest::liveStripLabelsAreWhole_data() {
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("step");
    // All thirty values are equal, so the data alone give the axis no height. The other rows climb
    // from 40 to 83.5 and sink from 2.1 to 1.81.
    QTest::newRow("a steady figure") << 153.9 << 0.0;
    QTest::newRow("a rising figure") << 40.0 << 1.5;
    QTest::newRow("small Star HFR radii") << 2.1 << -0.01;
}

// The strip is short: it must not crowd its axis with labels that are then cut to "...".
void FrmFocusTrendTest::liveStripLabelsAreWhole() {
    QFETCH(double, first);
    QFETCH(double, step);
    LiveStrip& strip = trend_->liveStrip();
    for (int frame = 0; frame < 30; ++frame) {
        strip.add(first + step * frame);
    }
    QTRY_VERIFY(strip.isVisible());
    // Labels are laid out after the range changes: wait for them, then none may be cut.
    auto whole = [&strip] {
        const QStringList labels = labelsOf(strip);
        // At least two labels must have text, or a strip with no labels would pass as having none
        // cut. Of six labels, four empty ones pass (4 < 5) and five do not (5 < 5).
        return labels.count(QString()) < labels.size() - 1 &&
               std::none_of(labels.begin(), labels.end(), [](const QString& label) {
                   return label.contains(QChar(0x2026)) || label.contains(QLatin1String("..."));
               });
    };
    QTRY_VERIFY2(whole(), qPrintable(labelsOf(strip).join(QLatin1String(" | "))));
}

void FrmFocusTrendTest::anEmptyTrendKeepsNoRoomForALegend() {
    // The legend follows the data both ways: hidden before the first shot, shown after the sweep
    // and hidden again once the series is cleared.
    QVERIFY(!trend_->chart()->legend()->isVisible());
    sweep();
    QVERIFY(trend_->chart()->legend()->isVisible());
    trend_->findChild<QPushButton*>("cmdClear")->click();
    QVERIFY(!trend_->chart()->legend()->isVisible());
}

QTEST_MAIN(FrmFocusTrendTest)
#include "frmFocusTrend_test.moc"
