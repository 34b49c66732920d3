#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

#include <utility>
#include <vector>

namespace sharpline {

// Places of the picture view, the right-hand column and the status bar in the main window's inner
// area (pixels; the design values are twips / 15). The view's size and the column's left edge
// follow the window; everything else keeps its design place, except that a window too low for the
// column (a small screen) draws the column together so that it ends above the status bar.
class MainLayout {
  public:
    static constexpr QSize kDesignInner{734, 708};
    static constexpr int kStatusBarHeight = 255 / 15;

    // Design place of one of the controls placed here; an empty rectangle for any other name.
    static QRect design(const QString& name);
    // Every control's place for an inner area of inner.width() x inner.height(). Sizes that the
    // rule would make negative (a window narrower than 60 or lower than 155 pixels) become 0.
    static std::vector<std::pair<QString, QRect>> arrange(QSize inner);
    // The window's place on a screen whose free area is `available`: the wanted client size,
    // shrunk to fit with its frame, moved inside that area.
    static QRect fitToScreen(QRect wanted, QMargins frame, QRect available);
};

}  // namespace sharpline
