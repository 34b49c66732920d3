#pragma once

#include "platform/key_state.h"
#include "platform/pointer.h"

namespace sharpline {

// One tick of the arrow-key nudge: every arrow that is down and was pressed since the previous
// reading moves the pointer by step from where it was at the start of the tick. The keys are read
// in the order Down, Up, Left, Right, so of several qualifying keys the last one decides.
void nudgeCursor(Pointer& pointer, ArrowKeyState& keys, int step);

}  // namespace sharpline
