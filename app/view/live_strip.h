#pragma once

#include <QChartView>
#include <QColor>

class QLineSeries;
class QValueAxis;

namespace sharpline {

// The live strip of "Focus Trend": the figure of the last live frames, newest on the right, so a
// focus step shows as a step in the strip. Hidden until live view sends its first figure.
class LiveStrip : public QChartView {
    Q_OBJECT
  public:
    static constexpr int kFrames = 150;

    explicit LiveStrip(QWidget* parent = nullptr);

    void add(double figure);
    void clear();
    const QLineSeries& series() const { return *series_; }

  private:
    QLineSeries* series_;
    QValueAxis* axisX_;
    QValueAxis* axisY_;
    qint64 frames_ = 0;
};

}  // namespace sharpline
