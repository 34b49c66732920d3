#include "focus/hyperbola_fit.h"

#include <algorithm>
#include <cmath>

namespace sharpline {
namespace {

constexpr double kNoiseDip = 0.9;

// Index one past the last point of the rising run from `lowest` in direction `step`.
std::ptrdiff_t risingRunEnd(std::span<const CurvePoint> points, std::ptrdiff_t lowest, int step) {
    double highest = points[static_cast<std::size_t>(lowest)].y;
    std::ptrdiff_t i = lowest + step;
    for (; i >= 0 && i < static_cast<std::ptrdiff_t>(points.size()); i += step) {
        const double y = points[static_cast<std::size_t>(i)].y;
        if (y < kNoiseDip * highest) {
            break;
        }
        highest = std::max(highest, y);
    }
    return i;
}

// Solves the 3 x 3 system m v = r by Cramer's rule; false when it is singular.
bool solve3(const double m[3][3], const double r[3], double v[3]) {
    const auto det = [](const double q[3][3]) {
        return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
               q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
               q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
    };
    const double d = det(m);
    if (std::fabs(d) < 1e-12) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        double q[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                q[i][j] = j == k ? r[i] : m[i][j];
            }
        }
        v[k] = det(q) / d;
    }
    return true;
}

}  // namespace

double HyperbolaFit::at(double x) const {
    return std::sqrt(std::max(0.0, a + b * x + c * x * x));
}

std::optional<HyperbolaFit> fitHyperbola(std::span<const CurvePoint> points) {
    if (points.empty()) {
        return std::nullopt;
    }
    const auto lowest =
        std::min_element(points.begin(), points.end(), [](auto& p, auto& q) { return p.y < q.y; }) -
        points.begin();
    const std::ptrdiff_t first = risingRunEnd(points, lowest, -1) + 1;
    const std::ptrdiff_t last = risingRunEnd(points, lowest, +1) - 1;
    if (lowest - first < kPointsEachSide || last - lowest < kPointsEachSide) {
        return std::nullopt;
    }
    return fitHyperbolaThrough(points.subspan(static_cast<std::size_t>(first),
                                              static_cast<std::size_t>(last - first + 1)));
}

std::optional<HyperbolaFit> fitHyperbolaThrough(std::span<const CurvePoint> points) {
    if (points.size() < 3) {
        return std::nullopt;
    }
    // y^2 is a parabola in x. The radii scatter by a share of their size, so y^2 scatters with
    // y^4: weights 1 / y^4 give every point its due, and the steep arms do not drown the bottom.
    // x is taken relative to the lowest point for conditioning.
    const CurvePoint& lowest =
        *std::min_element(points.begin(), points.end(), [](auto& p, auto& q) { return p.y < q.y; });
    const double x0 = lowest.x;
    double m[3][3] = {};
    double r[3] = {};
    double from = points.front().x;
    double to = points.front().x;
    for (const CurvePoint& p : points) {
        if (!(p.y > 0)) {
            return std::nullopt;
        }
        from = std::min(from, p.x);
        to = std::max(to, p.x);
        const double w = 1.0 / (p.y * p.y * p.y * p.y);
        const double u = p.x - x0;
        const double powers[3] = {1, u, u * u};
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                m[j][k] += w * powers[j] * powers[k];
            }
            r[j] += w * powers[j] * p.y * p.y;
        }
    }
    double v[3];
    if (!solve3(m, r, v) || v[2] <= 0) {
        return std::nullopt;
    }
    const double centreU = -v[1] / (2 * v[2]);
    const double lowestSquare = v[0] - v[1] * v[1] / (4 * v[2]);
    if (lowestSquare <= 0) {
        return std::nullopt;
    }
    HyperbolaFit fit;
    // Back to plain x: c x^2 + b x + a with u = x - x0.
    fit.c = v[2];
    fit.b = v[1] - 2 * v[2] * x0;
    fit.a = v[0] - v[1] * x0 + v[2] * x0 * x0;
    fit.centre = x0 + centreU;
    fit.minimum = std::sqrt(lowestSquare);
    fit.from = from;
    fit.to = to;
    return fit;
}

}  // namespace sharpline
