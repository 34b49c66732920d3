#pragma once

#include "focus/focus_figures.h"
#include "focus/hyperbola_fit.h"

#include <optional>
#include <span>
#include <string>

namespace sharpline {

// One measured point of a focus sweep.
struct FocusPoint {
    double position = 0;  // motor steps from where the run started
    double value = 0;     // the figure there
    double spread = 0;    // its standard error
};

// The curve through a sweep's points: for Star HFR the hyperbola a star's radius follows through
// focus; for Contrast a peak that falls off as one over the blur squared on both sides (the same
// hyperbola over the square root of the figure's reciprocal).
struct FocusCurve {
    FigureKind kind = FigureKind::StarHfr;
    HyperbolaFit shape;
    double scale = 1;  // Contrast: the figure is scale / shape.at(x)^2
    double bestPosition = 0;
    double bestValue = 0;    // the figure the curve gives at bestPosition
    double rSquared = 0;     // share of the points' variance the curve explains
    double worstToBest = 1;  // the worst point against the curve's best, always >= 1

    double at(double position) const;
};

std::optional<FocusCurve> fitFocusCurve(FigureKind kind, std::span<const FocusPoint> points);

// Why a curve should not be trusted; empty when it can be.
struct CurveLimits {
    double minRSquared = 0.85;
    double minWorstToBest = 1.5;
    int minPointsEachSide = 2;
};
std::string curveFault(const FocusCurve& curve, std::span<const FocusPoint> points,
                       const CurveLimits& limits = {});

}  // namespace sharpline
