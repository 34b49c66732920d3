/*
 * Fits a curve through the points of a focus sweep and judges whether it is good enough to use.
 * Both kinds of figure go through the same hyperbola fit: Star HFR directly, Contrast after a
 * transform that at() reverses. Quality is then computed on the original figures, and curveFault()
 * holds it against the limits.
 */
#include "focus/focus_curve.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sharpline {

double FocusCurve::at(double position) const {
    const double y = shape.at(position);
    // With scale 400, a curve height of 2 stands for a contrast of 400 / 4 = 100.
    return kind == FigureKind::Contrast ? (y > 0 ? scale / (y * y) : 0) : y;
}

std::optional<FocusCurve> fitFocusCurve(FigureKind kind, std::span<const FocusPoint> points) {
    if (points.size() < 3) {
        return std::nullopt;
    }
    FocusCurve curve;
    curve.kind = kind;
    std::vector<CurvePoint> fitted;
    fitted.reserve(points.size());
    if (kind == FigureKind::Contrast) {
        for (const FocusPoint& p : points) {
            curve.scale = std::max(curve.scale, p.value);
        }
        for (const FocusPoint& p : points) {
            // Written as a negation so that NaN is turned away too. One such point gives up the
            // whole fit, since the root below needs a positive figure.
            if (!(p.value > 0)) {
                return std::nullopt;
            }
            fitted.push_back({p.position, std::sqrt(curve.scale / p.value)});
        }
    } else {
        for (const FocusPoint& p : points) {
            fitted.push_back({p.position, p.value});
        }
    }
    const std::optional<HyperbolaFit> shape = fitHyperbolaThrough(fitted);
    if (!shape) {
        return std::nullopt;
    }
    curve.shape = *shape;
    curve.bestPosition = shape->centre;
    curve.bestValue = curve.at(shape->centre);

    double mean = 0;
    for (const FocusPoint& p : points) {
        mean += p.value;
    }
    mean /= double(points.size());
    double residual = 0;
    double total = 0;
    // Starting from the curve's best keeps the ratio below at 1 or more, even if every point beats
    // the curve.
    double worst = curve.bestValue;
    for (const FocusPoint& p : points) {
        residual += (p.value - curve.at(p.position)) * (p.value - curve.at(p.position));
        total += (p.value - mean) * (p.value - mean);
        worst = higherIsSharper(kind) ? std::min(worst, p.value) : std::max(worst, p.value);
    }
    // Negative when the curve fits worse than the plain mean; 0 when all points are equal.
    curve.rSquared = total > 0 ? 1 - residual / total : 0;
    if (curve.bestValue > 0 && worst > 0) {
        curve.worstToBest =
            higherIsSharper(kind) ? curve.bestValue / worst : worst / curve.bestValue;
    }
    return curve;
}

std::string curveFault(const FocusCurve& curve, std::span<const FocusPoint> points,
                       const CurveLimits& limits) {
    int nearer = 0;
    int farther = 0;
    // A point exactly at the best position counts as farther.
    for (const FocusPoint& p : points) {
        (p.position < curve.bestPosition ? nearer : farther)++;
    }
    if (nearer < limits.minPointsEachSide || farther < limits.minPointsEachSide) {
        return "too few points on one side of the best position";
    }
    if (curve.worstToBest < limits.minWorstToBest) {
        return "the sweep hardly changed the figure";
    }
    if (curve.rSquared < limits.minRSquared) {
        return "the points scatter too much round the curve";
    }
    return {};
}

}  // namespace sharpline
