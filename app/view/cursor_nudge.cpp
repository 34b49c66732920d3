/*
 * Reads each of the four arrow keys once per call and moves from one remembered start, so two keys
 * held together do not add up to a diagonal.
 */
#include "view/cursor_nudge.h"

#include <array>
#include <utility>

namespace sharpline {

void nudgeCursor(Pointer& pointer, ArrowKeyState& keys, int step) {
    const QPoint start = pointer.position();
    const std::array<std::pair<ArrowKey, QPoint>, 4> kMoves = {{
        {ArrowKey::Down, {0, step}},
        {ArrowKey::Up, {0, -step}},
        {ArrowKey::Left, {-step, 0}},
        {ArrowKey::Right, {step, 0}},
    }};
    for (const auto& [key, offset] : kMoves) {
        if (keys.read(key) == (kKeyDown | kKeyPressedSince)) {
            pointer.moveTo(start + offset);
        }
    }
}

}  // namespace sharpline
