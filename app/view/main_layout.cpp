#include "view/main_layout.h"

#include <algorithm>
#include <array>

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
    return {p.left / 15, p.top / 15, p.width / 15, p.height / 15};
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
            rect.moveLeft(w - 46);
            break;
        case Follow::LabelLeft:
            rect.moveLeft(w - 30);
            break;
        case Follow::BottomEdge:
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

}  // namespace sharpline
