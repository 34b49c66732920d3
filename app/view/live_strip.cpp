/*
 * Plots a running series of figures in a chart that keeps the newest kFrames of them. Each new
 * figure is appended, the oldest surplus is dropped, and both axes are fitted again to what is
 * left. The strip shows itself on the first figure and hides when cleared.
 */
#include "view/live_strip.h"

#include "view/figure_axis.h"
#include "view/look.h"

#include <QChart>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>

namespace sharpline {

LiveStrip::LiveStrip(QWidget* parent)
    : QChartView(new QChart, parent),
      series_(new QLineSeries(chart())),
      axisX_(new QValueAxis(chart())),
      axisY_(new QValueAxis(chart())) {
    setObjectName(QStringLiteral("liveStrip"));
    series_->setName(tr("Live"));
    chart()->addSeries(series_);
    chart()->addAxis(axisX_, Qt::AlignBottom);
    chart()->addAxis(axisY_, Qt::AlignLeft);
    // A series can be attached only to axes its chart already has, so this follows addSeries and
    // addAxis.
    series_->attachAxis(axisX_);
    series_->attachAxis(axisY_);
    axisX_->setLabelsVisible(false);
    chart()->legend()->hide();
    chart()->setTitle(tr("Live view"));
    setMinimumHeight(140);
    setRenderHint(QPainter::Antialiasing);
    // The colour is read once, after addSeries has let the chart's theme set it. Each change of
    // look starts from this day colour, so night reds never build on one another.
    followLook(this, [this, day = series_->color()] {
        series_->setColor(seriesColour(day));
        styleChart(chart());
    });
    hide();
}

void LiveStrip::add(double figure) {
    series_->append(static_cast<qreal>(frames_++), figure);
    if (series_->count() > kFrames) {
        series_->removePoints(0, series_->count() - kFrames);
    }
    const QList<QPointF> points = series_->points();
    const auto [low, high] = std::minmax_element(
        points.begin(), points.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
    // The strip is short: three labels fit beside it without being cut.
    fitFigureAxis(*axisY_, low->y(), high->y(), 3);
    // After 200 figures the points run from 50 to 199 and the axis from 50 to 200. With fewer than
    // kFrames points the strip fills from the left.
    axisX_->setRange(points.front().x(), points.front().x() + kFrames);
    show();
}

void LiveStrip::clear() {
    // frames_ runs on; the axis starts at the first point held, so the next figure still begins at
    // the left edge.
    series_->clear();
    hide();
}

}  // namespace sharpline
