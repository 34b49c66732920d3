#pragma once

#include "focus/focus_series.h"

#include <QString>

#include <array>

namespace sharpline {

// Which shot each "Focus History" box shows, and what to write under the boxes.
class HistoryFigures {
  public:
    static constexpr int kBoxes = 3;

    struct Labels {
        std::array<QString, kBoxes> texts;  // empty under an empty box
        int best = -1;                      // box to highlight; -1 while fewer than two compare
    };

    // A snapshot of the shot with id `shotId` went into `box`.
    void place(int box, int shotId);
    // The history window was closed: its boxes are empty again.
    void clear() { shots_ = {}; }

    // Labels from the series' figures of `kind`. A shot whose id is above `lastFinishedId` is
    // still being measured and shows "..."; one left out of the series (cleared) shows nothing.
    Labels labels(const FocusSeries& series, FigureKind kind, int lastFinishedId) const;

  private:
    std::array<int, kBoxes> shots_{};  // shot ids; 0: empty
};

}  // namespace sharpline
