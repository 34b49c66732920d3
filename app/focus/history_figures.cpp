/*
 * Remembers a shot id per box and turns the ids into captions and a highlighted box. Figures are
 * not kept here but looked up in the series on each labels() call, so a new figure kind or a
 * cleared series shows at the next call.
 */
#include "focus/history_figures.h"

namespace sharpline {

void HistoryFigures::place(int box, int shotId) {
    if (box >= 0 && box < kBoxes) {
        shots_[static_cast<std::size_t>(box)] = shotId;
    }
}

HistoryFigures::Labels HistoryFigures::labels(const FocusSeries& series, FigureKind kind,
                                              int lastFinishedId) const {
    Labels labels;
    std::optional<double> bestValue;
    int compared = 0;
    for (int box = 0; box < kBoxes; ++box) {
        const int id = shots_[static_cast<std::size_t>(box)];
        if (id == 0) {
            continue;
        }
        const FocusShot* shot = series.find(id);
        if (shot == nullptr) {
            labels.texts[static_cast<std::size_t>(box)] =
                id > lastFinishedId ? QStringLiteral("...") : QString();
            continue;
        }
        labels.texts[static_cast<std::size_t>(box)] = shotCaption(kind, *shot);
        const std::optional<double> value = shot->figures.value(kind);
        if (!value) {
            continue;
        }
        ++compared;
        // The comparison is strict, so the first of equal figures wins: where lower is sharper,
        // 2.4, 2.1 and 2.1 highlight box 1.
        if (!bestValue || (higherIsSharper(kind) ? *value > *bestValue : *value < *bestValue)) {
            bestValue = value;
            labels.best = box;
        }
    }
    if (compared < 2) {
        labels.best = -1;
    }
    return labels;
}

}  // namespace sharpline
