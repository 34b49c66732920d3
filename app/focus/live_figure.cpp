/*
 * Holds the newest figures in a queue and works out mean and spread afresh from it on each call,
 * so add() and clear() have no running sums to keep in step.
 */
#include "focus/live_figure.h"

#include <cmath>
#include <numeric>

namespace sharpline {

void LiveFigure::add(double figure) {
    values_.push_back(figure);
    while (values_.size() > frames_) {
        values_.pop_front();
    }
}

std::optional<double> LiveFigure::mean() const {
    if (values_.empty()) {
        return std::nullopt;
    }
    // The 0.0 makes the sum a double; an int start would truncate at every addition.
    return std::accumulate(values_.begin(), values_.end(), 0.0) /
           static_cast<double>(values_.size());
}

double LiveFigure::noise() const {
    if (values_.size() < 2) {
        return 0;
    }
    const double average = *mean();
    double sum = 0;
    for (double value : values_) {
        sum += (value - average) * (value - average);
    }
    // Divides by n - 1: figures 10, 12 and 14 give sqrt(8 / 2) = 2.
    return std::sqrt(sum / static_cast<double>(values_.size() - 1));
}

QString LiveFigure::text() const {
    const std::optional<double> average = mean();
    if (!average) {
        return {};
    }
    return QStringLiteral("%1 \u00B1 %2").arg(*average, 0, 'f', 1).arg(noise(), 0, 'f', 1);
}

}  // namespace sharpline
