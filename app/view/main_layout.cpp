/*
 * Computes rectangles for the main window's controls and for the window itself, without touching a
 * widget. A table gives each control's design place and the rule by which it follows the window;
 * arrange applies that rule for a given inner size and returns names with rectangles. In a low
 * window the right-hand column is scaled from its fixed top so that it ends above the status bar.
 */
#include "view/main_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sharpline {
namespace {

// How a control's place follows the window's inner width W and height H.
enum class Follow {
    Nothing,
    ViewSize,    // width W - 60, height H - 155
    ColumnLeft,  // left W - 46
    LabelLeft,   // left W - 30
    BottomEdge,  // spans the bottom edge
};

struct Placement {
    const char* name;
    int left, top, width, height;  // twips
    Follow follow;
};

// The names must equal the widgets' object names, by which MainView finds them. Where a rule
// replaces a value, the table's own value serves only design().
constexpr std::array<Placement, 15> kPlacements = {{
    {"txtfocuscap", 4680, 1560, 150, 285, Follow::Nothing},
    {"ImageDisp", 0, 2040, 10215, 8295, Follow::ViewSize},
    {"cmdZoom", 10320, 2040, 495, 495, Follow::ColumnLeft},
    {"lblMinus", 10560, 2520, 255, 255, Follow::LabelLeft},
    {"ZoomSlider", 10320, 2760, 495, 1935, Follow::ColumnLeft},
    {"lblPlus", 10560, 4605, 255, 255, Follow::LabelLeft},
    {"CCentreImage", 10320, 4920, 615, 615, Follow::ColumnLeft},
    {"CCentreLeft", 10320, 5640, 615, 615, Follow::ColumnLeft},
    {"CCentreRight", 10320, 6360, 615, 555, Follow::ColumnLeft},
    {"cTopLeft", 10320, 7080, 615, 615, Follow::ColumnLeft},
    {"cTopRight", 10320, 7800, 615, 615, Follow::ColumnLeft},
    {"CBottomLeft", 10320, 8520, 615, 615, Follow::ColumnLeft},
    {"CBottomRight", 10320, 9240, 615, 615, Follow::ColumnLeft},
    {"CFocusHistory", 10320, 9960, 615, 375, Follow::ColumnLeft},
    {"StatusBar1", 0, 10620 - 255, 11010, 255, Follow::BottomEdge},
}};

QRect designRect(const Placement& p) {
    // All table values are multiples of 15, so the integer division loses nothing.
    return {p.left / 15, p.top / 15, p.width / 15, p.height / 15};
}

// The column from the zoom button down to the history button, in design pixels.
constexpr int kColumnTop = 2040 / 15;
constexpr int kColumnBottom = (9960 + 375) / 15;
constexpr int kColumnGap = 2;  // between the column's end and the status bar

// How much the column is drawn together for an inner height h: 1 when it fits as designed.
double columnScale(int h) {
    // At the design height of 708 the room is 708 - 17 - 2 - 136 = 553, exactly the column's
    // length, so the scale is 1. At 600 it is 445 / 553, about 0.80.
    const int room = h - MainLayout::kStatusBarHeight - kColumnGap - kColumnTop;
    if (room >= kColumnBottom - kColumnTop) {
        return 1.0;
    }
    return std::max(0.0, double(room) / (kColumnBottom - kColumnTop));
}

QRect drawnTogether(QRect rect, double scale) {
    if (scale >= 1.0) {
        return rect;
    }
    // Both edges are scaled and rounded, not the height, so controls that share an edge still
    // share it. At height 600 the centre button's edges 328 and 369 become 291 and 323.
    const int top = kColumnTop + static_cast<int>(std::lround((rect.top() - kColumnTop) * scale));
    const int bottom =
        kColumnTop + static_cast<int>(std::lround((rect.bottom() + 1 - kColumnTop) * scale));
    // At scale 0 both edges fall on the column's top; a height of 1 keeps the rectangle from being
    // empty.
    return {rect.left(), top, rect.width(), std::max(1, bottom - top)};
}

QRect placed(const Placement& p, QSize inner) {
    QRect rect = designRect(p);
    const int w = inner.width();
    const int h = inner.height();
    switch (p.follow) {
        case Follow::Nothing:
            break;
        case Follow::ViewSize:
            rect.setSize({std::max(0, w - 60), std::max(0, h - 155)});
            break;
        case Follow::ColumnLeft:
            rect = drawnTogether(rect, columnScale(h));
            // Only the vertical place is scaled; the left edge is set afterwards from the window's
            // width.
            rect.moveLeft(w - 46);
            break;
        case Follow::LabelLeft:
            rect = drawnTogether(rect, columnScale(h));
            rect.moveLeft(w - 30);
            break;
        case Follow::BottomEdge:
            // The table's rectangle is not used here: the bar takes the full width and its height
            // comes from the constant.
            rect = QRect(0, h - MainLayout::kStatusBarHeight, std::max(0, w),
                         MainLayout::kStatusBarHeight);
            break;
    }
    return rect;
}

}  // namespace

QRect MainLayout::design(const QString& name) {
    for (const Placement& p : kPlacements) {
        if (name == QLatin1String(p.name)) {
            return designRect(p);
        }
    }
    return {};
}

std::vector<std::pair<QString, QRect>> MainLayout::arrange(QSize inner) {
    std::vector<std::pair<QString, QRect>> out;
    out.reserve(kPlacements.size());
    for (const Placement& p : kPlacements) {
        out.emplace_back(QString::fromLatin1(p.name), placed(p, inner));
    }
    return out;
}

// The frame is taken off the free area first, so the result is the client rectangle. Shrinking
// comes before moving, as std::clamp needs a lower limit no greater than the upper one. With 1024
// x 768 free and frame margins of 8, 30, 8 and 8, a wanted 734 x 800 at (4, 44) becomes 734 x 730
// at (8, 30).
QRect MainLayout::fitToScreen(QRect wanted, QMargins frame, QRect available) {
    const QRect inside = available.marginsRemoved(frame);
    QRect out(wanted.topLeft(), wanted.size().boundedTo(inside.size()));
    out.moveLeft(std::clamp(out.left(), inside.left(), inside.right() + 1 - out.width()));
    out.moveTop(std::clamp(out.top(), inside.top(), inside.bottom() + 1 - out.height()));
    return out;
}

}  // namespace sharpline
