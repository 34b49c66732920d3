#pragma once

#include "focus/kept_shot.h"
#include "focus/live_figure.h"
#include "focus/measuring_area.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QMenu;
class QStatusBar;

namespace sharpline {

class AreaFrame;
class FocusMeter;
class ScrollingImage;
class frmFocusHistory;
class frmFocusTrend;

// The focus figures in the main window: the figure chooser and the figure panel in the status
// bar, the measuring frame on the picture, the menu items, the history captions and the
// "Focus Trend" window. The measuring itself is FocusMeter's, the area rules MeasuringArea's.
class FocusView : public QObject {
    Q_OBJECT
  public:
    // `magnifierSquare` gives the screen square the magnifier shows, none while it is closed.
    FocusView(QStatusBar* statusBar, ScrollingImage* imageDisp,
              std::function<std::optional<QRect>()> magnifierSquare, QObject* parent);
    ~FocusView() override;

    // "Focus &Trend" and "Reset Measuring Area" for the "&View" menu.
    void addMenuItems(QMenu* view);
    // A new picture is on screen: measure its area.
    void pictureShown(const QString& path);
    // A kept shot is on screen again: its frame drawn, its recorded figures told.
    void shotShownAgain(const KeptShot& shot);
    // A live frame is on screen: its figure, smoothed over the last frames, with its noise, goes
    // to the figure panel (the series keeps only shots).
    void liveFrameShown(const QImage& frame);
    // Live view ended: the panel shows the shots' figures again.
    void liveViewEnded();
    const LiveFigure& liveFigure() const { return live_; }
    // A new history window: its snapshots and captions follow the figures.
    void attachHistory(frmFocusHistory* history);
    void showFocusTrend();
    void closeWindows();

    FocusMeter& meter() { return *meter_; }
    const MeasuringArea& area() const { return area_; }
    // The area the next picture of `pictureSize` would be measured in, in picture pixels.
    QRect currentArea(QSize pictureSize) const;
    frmFocusTrend* trendWindow() const;

  private:
    // The frame was dragged or reset: drawn and remembered.
    void frameChanged();
    void showFrame();
    void refresh();

    ScrollingImage* imageDisp_;
    std::function<std::optional<QRect>()> magnifierSquare_;
    FocusMeter* meter_;
    MeasuringArea area_;
    // A frame dragged on the empty view, before the first shot.
    std::optional<QRect> pendingFrame_;
    AreaFrame* frame_;
    QComboBox* figureList_;
    QLabel* panelFigure_;
    QPointer<frmFocusHistory> history_;
    QPointer<frmFocusTrend> trend_;
    LiveFigure live_;
};

}  // namespace sharpline
