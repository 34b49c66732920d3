#pragma once

#include <optional>
#include <span>

namespace sharpline {

struct CurvePoint {
    double x;  // shot number, or focus position
    double y;  // half-flux radius
};

// y = sqrt(a + b x + c x^2): the hyperbola a star's half-flux radius follows as the focus moves
// through its best position at constant speed.
struct HyperbolaFit {
    double a = 0, b = 0, c = 0;
    double centre = 0;        // x of the minimum
    double minimum = 0;       // y there
    double from = 0, to = 0;  // x range of the points fitted

    double at(double x) const;
};

inline constexpr int kPointsEachSide = 5;

// Fits the V round the lowest point of `points` (in x order): the run of points on each side
// that keeps rising away from it (a dip of up to 10 % below the highest so far is noise), so a
// sweep that turns back is not bent into the curve. None until that run holds at least
// kPointsEachSide points on both sides, or when the points make no upward-open curve.
std::optional<HyperbolaFit> fitHyperbola(std::span<const CurvePoint> points);

// The least-squares hyperbola through every one of `points` (in any order, y > 0): none for fewer
// than three points or when they make no upward-open curve.
std::optional<HyperbolaFit> fitHyperbolaThrough(std::span<const CurvePoint> points);

}  // namespace sharpline
