#pragma once

class QWidget;

namespace sharpline {

// Gives `window` the place and size it had when last shown (by its object name), and keeps
// them as the user moves and resizes it; on first use the window's own layout stands.
void keepWindowGeometry(QWidget* window);

}  // namespace sharpline
