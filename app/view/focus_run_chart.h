#pragma once

#include <QWidget>

class QChart;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace sharpline {

class FocusRun;

// The latest Find Focus or focus-stack run, live, with the focus position across: each measured
// point with an error bar of its spread, the fitted curve, the chosen position and the closing
// line. Thin: the record is FocusRun's.
class FocusRunChart : public QWidget {
    Q_OBJECT
  public:
    explicit FocusRunChart(const FocusRun& run, QWidget* parent = nullptr);

    QChart* chart() const { return chart_; }
    // The error bars drawn now, one short line per point.
    int errorBars() const { return int(bars_.size()); }

  private:
    void refresh();
    QLineSeries* bar(int index);
    void applyColours();

    const FocusRun& run_;
    QChart* chart_;
    QScatterSeries* points_;
    QLineSeries* curve_;
    QScatterSeries* chosen_;
    QValueAxis* axisX_;
    QValueAxis* axisY_;
    QLabel* lblRunSummary_;
    QList<QLineSeries*> bars_;
};

}  // namespace sharpline
