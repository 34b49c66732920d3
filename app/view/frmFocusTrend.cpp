/*
 * Charts the focus figures read from a FocusMeter and sums them up in a line of text below. The
 * meter's changed signal runs refresh, which rebuilds the points, the text, the axis ranges and
 * the legend from the meter's current series, so no earlier drawing has to be corrected. Colours
 * are handled apart from the data, by applyColours on a change of look. save writes the meter's
 * series rather than what the chart shows.
 */
#include "view/frmFocusTrend.h"

#include "focus/focus_meter.h"
#include "view/figure_axis.h"
#include "view/focus_run_chart.h"
#include "view/live_strip.h"
#include "view/look.h"

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace sharpline {
namespace {

constexpr int kCurveSamples = 100;

// Makes a series owned by the chart and returns it, so that the constructor can fill its members
// in the initialiser list. The object name identifies the series in code; the title is what the
// legend shows.
template <typename Series>
Series* addSeries(QChart* chart, const char* name, const QString& title) {
    auto* series = new Series(chart);
    series->setObjectName(QLatin1String(name));
    series->setName(title);
    chart->addSeries(series);
    return series;
}

}  // namespace

// The series are made from chart_, which works because the class declares chart_ ahead of them:
// members are initialised in the order of declaration, not in the order written here.
frmFocusTrend::frmFocusTrend(FocusMeter& meter, QWidget* parent)
    : QWidget(parent, Qt::Window),
      meter_(meter),
      chart_(new QChart),
      figure_(addSeries<QLineSeries>(chart_, "figure", QStringLiteral("Figure"))),
      shots_(addSeries<QScatterSeries>(chart_, "shots", QStringLiteral("Shots"))),
      best_(addSeries<QScatterSeries>(chart_, "best", QStringLiteral("Best shot"))),
      fit_(addSeries<QLineSeries>(chart_, "fit", QStringLiteral("Fitted curve"))),
      fitMinimum_(addSeries<QScatterSeries>(chart_, "fitMinimum", QStringLiteral("Curve minimum"))),
      axisX_(new QValueAxis(chart_)),
      axisY_(new QValueAxis(chart_)),
      trendInfoLabel_(new QLabel(this)),
      liveStrip_(new LiveStrip(this)) {
    setObjectName(QStringLiteral("frmFocusTrend"));
    setWindowTitle(QStringLiteral("Focus Trend"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 420);

    shots_->setMarkerSize(7);
    best_->setMarkerSize(15);
    best_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    fitMinimum_->setMarkerSize(11);
    fitMinimum_->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
    // The colour the chart gave the line on adding it, read before applyColours first overwrites
    // it. Without this copy the day's colour could not be brought back after a night look.
    dayFigureColour_ = figure_->color();

    axisX_->setTitleText(QStringLiteral("Shot"));
    axisX_->setLabelFormat(QStringLiteral("%d"));
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    // A series can be attached only to an axis the chart already has, so this follows the two
    // addAxis calls.
    for (QAbstractSeries* series : chart_->series()) {
        series->attachAxis(axisX_);
        series->attachAxis(axisY_);
    }
    chart_->legend()->setAlignment(Qt::AlignBottom);
    // The dots belong to the line: one legend entry for both.
    for (QLegendMarker* marker : chart_->legend()->markers(shots_)) {
        marker->setVisible(false);
    }
    followLook(this, [this] { applyColours(); });
    // Ticks are counted from the anchor at 0 in steps of the interval that refresh sets, so they
    // fall on whole shot numbers.
    axisX_->setTickType(QValueAxis::TicksDynamic);
    axisX_->setTickAnchor(0);

    // The view takes ownership of the chart, which was made without a parent.
    auto* view = new QChartView(chart_, this);
    view->setObjectName(QStringLiteral("chartView"));
    view->setRenderHint(QPainter::Antialiasing);

    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("cmdClear"));
    connect(clear, &QPushButton::clicked, &meter_, &FocusMeter::clear);
    auto* saveButton = new QPushButton(QStringLiteral("Save..."), this);
    saveButton->setObjectName(QStringLiteral("cmdSave"));
    connect(saveButton, &QPushButton::clicked, this, &frmFocusTrend::save);
    trendInfoLabel_->setObjectName(QStringLiteral("lblTrendInfo"));
    // The space bar is the release key here too: the buttons never hold the focus.
    for (QPushButton* button : {clear, saveButton}) {
        button->setFocusPolicy(Qt::NoFocus);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(trendInfoLabel_, 1);
    buttons->addWidget(clear);
    buttons->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view, 1);
    layout->addWidget(liveStrip_);
    layout->addLayout(buttons);

    chooseSaveFile = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save Focus Series"), suggested,
                                            QStringLiteral("CSV files (*.csv)"));
    };
    connect(&meter_, &FocusMeter::changed, this, &frmFocusTrend::refresh);
    // The meter may already hold shots when the window opens, and no signal announces those.
    refresh();
}

// Starts from the day's colours each time, so that switching back and forth does not shift them.
// The dots copy the line and the minimum marker copies the fitted curve, so each is set after the
// series it reads.
void frmFocusTrend::applyColours() {
    figure_->setColor(seriesColour(dayFigureColour_));
    shots_->setColor(figure_->color());
    best_->setColor(seriesColour(QColor(0, 160, 60)));
    fit_->setColor(seriesColour(QColor(200, 40, 40)));
    fitMinimum_->setColor(fit_->color());
    styleChart(chart_);
}

void frmFocusTrend::refresh() {
    const FigureKind kind = meter_.kind();
    const FocusSeries& series = meter_.series();
    const std::vector<CurvePoint> points = series.points(kind);
    QList<QPointF> line;
    for (const CurvePoint& p : points) {
        line.append({p.x, p.y});
    }
    figure_->setName(figureName(kind));
    figure_->replace(line);
    shots_->replace(line);

    QString info;
    best_->clear();
    if (const FocusShot* best = series.best(kind)) {
        // The figure is dereferenced without a test, which relies on best() returning only a shot
        // that has a figure of this kind.
        best_->append(best->number, *best->figures.value(kind));
        info = QStringLiteral("Best: shot %1, %2")
                   .arg(best->number)
                   .arg(figureText(kind, best->figures));
    }
    fit_->clear();
    fitMinimum_->clear();
    // The range starts at the first point and not at 0, which would squeeze figures lying far
    // above zero into the top of the chart. With no points both ends are 0.
    double low = points.empty() ? 0 : points.front().y;
    double high = low;
    for (const CurvePoint& p : points) {
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
    if (const std::optional<HyperbolaFit> fit = series.fit(kind)) {
        QList<QPointF> curve;
        for (int i = 0; i <= kCurveSamples; ++i) {
            // Both ends are included, which makes 101 points. For a fit from shot 2 to shot 12, i
            // = 50 gives x = 7.
            const double x = fit->from + (fit->to - fit->from) * i / kCurveSamples;
            curve.append({x, fit->at(x)});
        }
        fit_->replace(curve);
        fitMinimum_->append(fit->centre, fit->minimum);
        // The fitted minimum can lie below every measured figure; without this its marker could
        // fall off the axis.
        low = std::min(low, fit->minimum);
        info += QStringLiteral("; curve minimum at shot %1: %2 px")
                    .arg(fit->centre, 0, 'f', 1)
                    .arg(fit->minimum, 0, 'f', 2);
    }
    if (!meter_.seriesNote().isEmpty()) {
        info = info.isEmpty() ? meter_.seriesNote()
                              : meter_.seriesNote() + QStringLiteral("; ") + info;
    }
    trendInfoLabel_->setText(info);

    // points.back() is taken as the newest shot. The axis ends one place after it, to keep the
    // last dot off the edge; with no shots it runs from 0 to 2.
    const double lastShot = points.empty() ? 1 : std::max(1.0, points.back().x);
    axisX_->setRange(0, lastShot + 1);
    // Whole shot numbers on the axis, at most a dozen of them.
    double step = 1;
    for (const double wider : {2.0, 5.0, 10.0, 20.0, 50.0, 100.0}) {
        // For 30 shots 31 / 1 and 31 / 2 = 15.5 are too many ticks, and 31 / 5 = 6.2 ends the
        // search with a step of 5.
        if ((lastShot + 1) / step <= 12) {
            break;
        }
        step = wider;
    }
    axisX_->setTickInterval(step);
    fitFigureAxis(*axisY_, low, high, 6);
    // The legend names only what is drawn, and leaves no empty band when nothing is.
    bool anyDrawn = false;
    // shots_ is left out on purpose: the constructor hid its marker, and this loop would show it
    // again.
    for (QXYSeries* drawn : std::initializer_list<QXYSeries*>{figure_, best_, fit_, fitMinimum_}) {
        for (QLegendMarker* marker : chart_->legend()->markers(drawn)) {
            marker->setVisible(drawn->count() > 0);
        }
        anyDrawn = anyDrawn || drawn->count() > 0;
    }
    chart_->legend()->setVisible(anyDrawn);
    axisY_->setTitleText(kind == FigureKind::StarHfr ? QStringLiteral("Star HFR (px)")
                                                     : QStringLiteral("Contrast"));
}

void frmFocusTrend::showRun(const FocusRun& run) {
    if (runChart_ == nullptr) {
        runChart_ = new FocusRunChart(run, this);
        // Index 1 lies between the chart view and the live strip. The cast holds because the
        // constructor installs a QVBoxLayout.
        static_cast<QVBoxLayout*>(layout())->insertWidget(1, runChart_, 2);
        // Only ever grows the window: one already taller than 900 pixels keeps its height.
        resize(width(), std::max(height(), 900));
    }
}

void frmFocusTrend::save() {
    // The series lies beside the shots it measured: the newest shot's folder is the save folder.
    const std::vector<FocusShot>& shots = meter_.series().shots();
    const QString name = QStringLiteral("focus-series.csv");
    const QString suggested = shots.empty() ? name : QDir(shots.back().folder).filePath(name);
    const QString path = chooseSaveFile ? chooseSaveFile(suggested) : QString();
    if (path.isEmpty()) {
        return;
    }
    QString error;
    // Either outcome replaces the summary in the info line and stays until the next refresh writes
    // it anew.
    if (meter_.series().saveCsv(path, meter_.kind(), &error)) {
        trendInfoLabel_->setText(
            QStringLiteral("Saved %1 shots to %2").arg(meter_.series().shots().size()).arg(path));
    } else {
        trendInfoLabel_->setText(QStringLiteral("Could not save %1: %2").arg(path, error));
    }
}

}  // namespace sharpline
