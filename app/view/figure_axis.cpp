#include "view/figure_axis.h"

#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace sharpline {

void fitFigureAxis(QValueAxis& axis, double low, double high, int maxLabels) {
    const int labels = std::max(2, maxLabels);
    const double margin = std::max((high - low) * 0.1, std::max(std::abs(high) * 0.02, 0.01));
    const double from = std::max(0.0, low - margin);
    const double to = high + margin;
    // The smallest round step that spans the range in no more labels than there is room for;
    // snapping the ends outwards can add labels, so the step grows until they fit.
    double step = std::pow(10.0, std::floor(std::log10((to - from) / (labels - 1))));
    double first = 0, last = 0;
    for (int mantissa = 0;; mantissa = (mantissa + 1) % 3) {
        first = std::floor(from / step) * step;
        last = std::ceil(to / step) * step;
        if (std::lround((last - first) / step) + 1 <= labels) {
            break;
        }
        step *= mantissa == 1 ? 2.5 : 2.0;  // 1 -> 2 -> 5 -> 10
    }
    axis.setRange(first, last);
    axis.setTickCount(int(std::lround((last - first) / step)) + 1);
    const int decimals = std::max(0, -int(std::floor(std::log10(step) + 1e-9)));
    axis.setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f"));
}

}  // namespace sharpline
