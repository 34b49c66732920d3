#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QChart;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace sharpline {

class FocusMeter;
class FocusRun;
class FocusRunChart;
class LiveStrip;

// "Focus Trend": the chosen focus figure per shot of the series, the best shot marked and, for
// Star HFR, the fitted curve with its minimum; "Clear" starts a new series, "Save..." writes it
// as CSV.
class frmFocusTrend : public QWidget {
    Q_OBJECT
  public:
    explicit frmFocusTrend(FocusMeter& meter, QWidget* parent = nullptr);

    // Asks where to save, starting from the suggested path; an empty answer cancels. Tests
    // replace it.
    std::function<QString(const QString& suggested)> chooseSaveFile;

    QChart* chart() const { return chart_; }
    // The live strip below the shots' chart: the figure of each live frame.
    LiveStrip& liveStrip() const { return *liveStrip_; }
    // Shows `run` in a chart of its own above the live strip (once; later runs replace the record).
    void showRun(const FocusRun& run);
    FocusRunChart* runChart() const { return runChart_; }

  private:
    void refresh();
    void save();
    // The series, ground and axes in the day's or the night's colours.
    void applyColours();

    FocusMeter& meter_;
    QColor dayFigureColour_;
    QChart* chart_;
    QLineSeries* figure_;
    QScatterSeries* shots_;
    QScatterSeries* best_;
    QLineSeries* fit_;
    QScatterSeries* fitMinimum_;
    QValueAxis* axisX_;
    QValueAxis* axisY_;
    QLabel* trendInfoLabel_;
    LiveStrip* liveStrip_;
    FocusRunChart* runChart_ = nullptr;
};

}  // namespace sharpline
