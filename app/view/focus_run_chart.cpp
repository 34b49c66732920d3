/*
 * Draws the record of a focus run as a chart with a line of text below it. The constructor sets up
 * the fixed series and axes once; after that each change reported by FocusRun leads to refresh(),
 * which fills the series, ranges and text again from the whole record. Error bars are extra series
 * made on demand by bar() and reused between refreshes. The run is held by reference and must
 * outlive the widget.
 */
#include "view/focus_run_chart.h"

#include "camera/focus_run.h"
#include "view/look.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace sharpline {
namespace {

// Counts intervals, not points: the curve is drawn through 101 samples, both ends included.
constexpr int kCurveSamples = 100;
const QColor kPointColour(30, 90, 200);
const QColor kCurveColour(200, 40, 40);
const QColor kChosenColour(0, 160, 60);

}  // namespace

FocusRunChart::FocusRunChart(const FocusRun& run, QWidget* parent)
    : QWidget(parent),
      run_(run),
      chart_(new QChart),
      points_(new QScatterSeries(chart_)),
      curve_(new QLineSeries(chart_)),
      chosen_(new QScatterSeries(chart_)),
      axisX_(new QValueAxis(chart_)),
      axisY_(new QValueAxis(chart_)),
      lblRunSummary_(new QLabel(this)) {
    setObjectName(QStringLiteral("focusRunChart"));
    points_->setObjectName(QStringLiteral("runPoints"));
    points_->setName(tr("Measured"));
    points_->setMarkerSize(8);
    curve_->setObjectName(QStringLiteral("runCurve"));
    curve_->setName(tr("Fitted curve"));
    chosen_->setObjectName(QStringLiteral("runChosen"));
    chosen_->setName(tr("Chosen position"));
    chosen_->setMarkerSize(14);
    chosen_->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
    axisX_->setTitleText(tr("Focus position (motor steps)"));
    axisX_->setLabelFormat(QStringLiteral("%d"));
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    for (QAbstractSeries* series :
         {static_cast<QAbstractSeries*>(points_), static_cast<QAbstractSeries*>(curve_),
          static_cast<QAbstractSeries*>(chosen_)}) {
        // A series can only be attached to an axis once both belong to the chart, so the axes are
        // added above and each series is added before it is attached.
        chart_->addSeries(series);
        series->attachAxis(axisX_);
        series->attachAxis(axisY_);
    }
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->setTitle(tr("Find Focus"));

    auto* view = new QChartView(chart_, this);
    view->setObjectName(QStringLiteral("runChartView"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(260);
    lblRunSummary_->setObjectName(QStringLiteral("lblRunSummary"));
    lblRunSummary_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view, 1);
    layout->addWidget(lblRunSummary_);
    connect(&run_, &FocusRun::changed, this, &FocusRunChart::refresh);
    followLook(this, [this] { applyColours(); });
    refresh();
}

void FocusRunChart::applyColours() {
    points_->setColor(seriesColour(kPointColour));
    curve_->setColor(seriesColour(kCurveColour));
    chosen_->setColor(seriesColour(kChosenColour));
    // The bars copy the colour of the points, so the points must be coloured first.
    for (QLineSeries* line : bars_) {
        line->setColor(points_->color());
    }
    styleChart(chart_);
}

// Qt Charts has no error bars: each is a short vertical line series of its own.
QLineSeries* FocusRunChart::bar(int index) {
    // Fills the list up to the index asked for, so a bar is created once and found again on later
    // refreshes. A new bar takes the points' present colour, as applyColours() may not run again.
    while (bars_.size() <= index) {
        auto* line = new QLineSeries(chart_);
        line->setColor(points_->color());
        chart_->addSeries(line);
        line->attachAxis(axisX_);
        line->attachAxis(axisY_);
        // Each series gets a legend entry of its own; without this the legend would gain one for
        // every measured point.
        for (QLegendMarker* marker : chart_->legend()->markers(line)) {
            marker->setVisible(false);
        }
        bars_.append(line);
    }
    return bars_[index];
}

void FocusRunChart::refresh() {
    const FocusRunRecord& record = run_.record();
    const bool stack = record.kind == FocusRunRecord::Kind::Bracket;
    chart_->setTitle(stack ? tr("Focus stack")
                           : tr("Find Focus: %1").arg(figureName(record.figure)));
    QList<QPointF> points;
    double left = record.origin, right = record.origin;
    double low = 0, high = 0;
    bool any = false;
    // Widens the ranges to hold one more point. Across, they start at the origin, which therefore
    // stays in view. Upwards, the first value sets both ends, since starting from 0 would stretch
    // the axis down to zero for figures that lie far above it.
    const auto include = [&](double x, double y) {
        left = std::min(left, x);
        right = std::max(right, x);
        low = any ? std::min(low, y) : y;
        high = any ? std::max(high, y) : y;
        any = true;
    };
    for (size_t i = 0; i < record.points.size(); ++i) {
        const FocusPoint& p = record.points[i];
        points.append({p.position, p.value});
        include(p.position, p.value - p.spread);
        include(p.position, p.value + p.spread);
        bar(int(i))->replace(
            {QPointF(p.position, p.value - p.spread), QPointF(p.position, p.value + p.spread)});
    }
    // Bars left from a longer run are emptied and kept: after 8 points, a run of 5 clears bars 5
    // to 7.
    for (qsizetype i = qsizetype(record.points.size()); i < bars_.size(); ++i) {
        bars_[i]->clear();
    }
    points_->replace(points);

    QList<QPointF> curve;
    if (record.curve && !record.points.empty()) {
        // The fitted curve works in offsets from the origin, while the axis shows motor positions.
        // With origin 1000 and points from 900 to 1100, x goes from -100 to 100 in steps of 2, and
        // the origin is added back for drawing.
        double from = record.points.front().position - record.origin, to = from;
        for (const FocusPoint& p : record.points) {
            from = std::min(from, p.position - record.origin);
            to = std::max(to, p.position - record.origin);
        }
        for (int i = 0; i <= kCurveSamples; ++i) {
            const double x = from + (to - from) * i / kCurveSamples;
            curve.append({record.origin + x, record.curve->at(x)});
        }
    }
    curve_->replace(curve);
    // A stack has neither a curve nor a chosen position: no legend entries for them.
    curve_->setVisible(!stack);
    chosen_->setVisible(!stack);
    chosen_->clear();
    // The chosen position must be included before the ranges are set below, as it may lie outside
    // the measured points and their bars.
    if (record.chosen) {
        chosen_->append(*record.chosen);
        include(record.chosen->x(), record.chosen->y());
    }

    // The least width keeps the axis from collapsing when there is only the origin: at 500 it
    // shows 499.5 to 500.5.
    const double width = std::max(10.0, right - left);
    axisX_->setRange(left - width * 0.05, right + width * 0.05);
    // A tenth of the span, but at least 2 % of the top value and never under 0.01. Values from 2
    // to 4 give a margin of 0.2; if all are 5, it is 0.1 and the axis still has a height.
    const double margin = std::max((high - low) * 0.1, std::max(std::abs(high) * 0.02, 0.01));
    axisY_->setRange(
        record.figure == FigureKind::StarHfr ? std::max(0.0, low - margin) : low - margin,
        high + margin);
    axisY_->setTitleText(figureName(record.figure));

    QString line = record.summary;
    if (line.isEmpty() && stack) {
        line = tr("Shot %1 of %2").arg(record.taken).arg(record.planned);
    } else if (line.isEmpty()) {
        line = tr("%1 points measured").arg(record.points.size());
    }
    if (stack && !record.folder.isEmpty() && !line.contains(record.folder)) {
        line += QLatin1Char(' ') + tr("Folder: %1").arg(record.folder);
    }
    lblRunSummary_->setText(line);
}

}  // namespace sharpline
