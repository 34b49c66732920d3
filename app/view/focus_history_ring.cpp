/*
 * Hands out boxes 0, 1, 2, 0 and so on: the lowest free tag is taken and frees its successor.
 */
#include "view/focus_history_ring.h"

namespace sharpline {

int FocusHistoryRing::take() {
    for (int i = 0; i < kBoxes; ++i) {
        if (tags_[static_cast<std::size_t>(i)] == QLatin1String("free")) {
            tags_[static_cast<std::size_t>(i)] = QStringLiteral("occupied");
            tags_[static_cast<std::size_t>((i + 1) % kBoxes)] = QStringLiteral("free");
            return i;
        }
    }
    return -1;
}

}  // namespace sharpline
