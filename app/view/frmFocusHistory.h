#pragma once

#include "focus/history_figures.h"
#include "view/focus_history_ring.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;

namespace sharpline {

class frmZoomer;

// "Focus History": the magnified views of the last three pictures, stacked top to bottom, each new
// snapshot replacing the oldest.
class frmFocusHistory : public QWidget {
    Q_OBJECT
  public:
    // zoomWindow returns the focus zoom window, or null when there is none.
    explicit frmFocusHistory(std::function<frmZoomer*()> zoomWindow, QWidget* parent = nullptr);

    // Takes the zoom window's current view into the next box; nothing when that window is not
    // shown.
    void updateHistory();

    QString tag(int box) const { return ring_.tag(box); }
    QImage picture(int box) const { return pictures_[static_cast<std::size_t>(box)]; }

    // The focus figures along the foot of the boxes, the best one highlighted.
    void showFigures(const HistoryFigures::Labels& labels);
    QLabel* caption(int box) const { return captions_[static_cast<std::size_t>(box)]; }

  signals:
    void snapshotTaken(int box);

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    static constexpr int kDesignWidth = 3270 / 15;
    static constexpr int kDesignHeight = 9690 / 15;
    static constexpr int kBoxWidth = 3255 / 15;
    static constexpr int kBoxHeight = 3135 / 15;
    static constexpr int kBoxPitch = 3240 / 15;
    // Places the boxes at `scale` of their design height (1 or less).
    void arrange(double scale);
    void showSnapshot(int box);
    void styleCaptions();

    double scale_ = 1.0;
    std::function<frmZoomer*()> zoomWindow_;
    FocusHistoryRing ring_;
    std::array<QLabel*, FocusHistoryRing::kBoxes> boxes_{};
    std::array<QLabel*, FocusHistoryRing::kBoxes> captions_{};
    std::array<QImage, FocusHistoryRing::kBoxes> pictures_;
};

}  // namespace sharpline
