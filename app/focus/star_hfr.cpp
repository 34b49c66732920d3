#include "focus/star_hfr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sharpline {
namespace {

constexpr int kTile = 64;  // background is the median of tiles this wide
constexpr int kBox = 5;    // detection looks at 5 x 5 means, lifting faint wide stars
constexpr double kDetectSigmas = 5.0;
constexpr double kDetectFloor = 1.5;  // levels: a noiseless sky still needs a real bump
constexpr int kMinPixels = 4;
constexpr int kMaxSide = 160;
constexpr double kMaxAspect = 2.0;
constexpr double kMinFill = 0.45;  // a disc fills pi/4 of its box; letters and lines far less
constexpr int kSaturated = 250;
constexpr double kMaxAperture = 90.0;
constexpr int kAnnulus = 5;

// Median of a 256-bin histogram holding `count` values.
int histogramMedian(const std::array<uint32_t, 256>& histogram, uint64_t count) {
    uint64_t seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram[static_cast<std::size_t>(level)];
        if (2 * seen >= count) {
            return level;
        }
    }
    return 255;
}

// The sky level: the median of each tile, read from every other row (plenty for a median).
struct Background {
    int tilesAcross = 0;
    std::vector<uint8_t> medians;

    uint8_t at(int x, int y) const {
        return medians[static_cast<std::size_t>(y / kTile) * tilesAcross + x / kTile];
    }
};

Background tileBackground(const LumaPlane& plane) {
    const int w = plane.width;
    const int h = plane.height;
    Background background;
    background.tilesAcross = (w + kTile - 1) / kTile;
    for (int ty = 0; ty < h; ty += kTile) {
        const int y1 = std::min(h, ty + kTile);
        for (int tx = 0; tx < w; tx += kTile) {
            const int x1 = std::min(w, tx + kTile);
            std::array<uint32_t, 256> histogram{};
            uint64_t count = 0;
            for (int y = ty; y < y1; y += 2) {
                const uint8_t* row = plane.row(y);
                for (int x = tx; x < x1; ++x) {
                    ++histogram[row[x]];
                }
                count += static_cast<uint64_t>(x1 - tx);
            }
            background.medians.push_back(static_cast<uint8_t>(histogramMedian(histogram, count)));
        }
    }
    return background;
}

// Sums of the residual (level less background) over the 5 x 5 box round each pixel; the
// border rows and columns the box does not fit stay 0. Rows are summed across once each and
// kept in a ring of five, and the column sums run down the plane.
std::vector<int32_t> boxSums(const LumaPlane& plane, const Background& background) {
    const int w = plane.width;
    const int h = plane.height;
    const int r = kBox / 2;
    const auto width = static_cast<std::size_t>(w);
    std::vector<int32_t> ring(width * kBox, 0);
    std::vector<int32_t> columns(width, 0);
    std::vector<int16_t> residual(width);
    const auto sumAcross = [&](int y, int32_t* out) {
        const uint8_t* row = plane.row(y);
        for (int x = 0; x < w; ++x) {
            residual[static_cast<std::size_t>(x)] =
                static_cast<int16_t>(row[x] - background.at(x, y));
        }
        int32_t sum = 0;
        for (int x = 0; x < kBox - 1; ++x) {
            sum += residual[static_cast<std::size_t>(x)];
        }
        for (int x = r; x < w - r; ++x) {
            sum += residual[static_cast<std::size_t>(x + r)];
            out[x] = sum;
            sum -= residual[static_cast<std::size_t>(x - r)];
        }
    };
    std::vector<int32_t> sums(plane.pixels.size(), 0);
    for (int y = 0; y < h; ++y) {
        int32_t* slot = &ring[static_cast<std::size_t>(y % kBox) * width];
        for (int x = r; x < w - r; ++x) {
            columns[static_cast<std::size_t>(x)] -= slot[x];
        }
        sumAcross(y, slot);
        for (int x = r; x < w - r; ++x) {
            columns[static_cast<std::size_t>(x)] += slot[x];
        }
        if (y >= kBox - 1) {
            std::copy(columns.begin() + r, columns.end() - r,
                      sums.begin() + static_cast<std::ptrdiff_t>((y - r) * width + r));
        }
    }
    return sums;
}

// Robust spread of the box sums: 1.4826 times their median distance from 0, from every other
// row and column.
double boxNoise(const std::vector<int32_t>& sums, int width) {
    std::vector<uint32_t> histogram(256 * kBox * kBox + 1, 0);
    uint64_t count = 0;
    for (std::size_t row = 0; row < sums.size(); row += 2 * static_cast<std::size_t>(width)) {
        for (std::size_t i = row; i < row + static_cast<std::size_t>(width); i += 2) {
            ++histogram[static_cast<std::size_t>(std::abs(sums[i]))];
            ++count;
        }
    }
    uint64_t seen = 0;
    for (std::size_t v = 0; v < histogram.size(); ++v) {
        seen += histogram[v];
        if (2 * seen >= count) {
            return 1.4826 * static_cast<double>(v);
        }
    }
    return 0;
}

struct Blob {
    int count = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
    int peak = 0;
    double sumX = 0, sumY = 0, sumXX = 0, sumYY = 0, sumFlux = 0;
};

// The sky round a star: the mean of the annulus's levels within three spreads of their median,
// which keeps neighbouring stars out and still resolves fractions of a level.
double localSky(const LumaPlane& plane, double cx, double cy, double inner, double outer,
                std::vector<uint8_t>& scratch) {
    scratch.clear();
    const int x0 = static_cast<int>(std::floor(cx - outer));
    const int x1 = static_cast<int>(std::ceil(cx + outer));
    const int y0 = static_cast<int>(std::floor(cy - outer));
    const int y1 = static_cast<int>(std::ceil(cy + outer));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const double d2 = dx * dx + dy * dy;
            if (d2 >= inner * inner && d2 < outer * outer) {
                scratch.push_back(plane.at(x, y));
            }
        }
    }
    if (scratch.empty()) {
        return 0;
    }
    auto middle = scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2);
    std::nth_element(scratch.begin(), middle, scratch.end());
    const double median = *middle;
    double spread = 0;
    for (const uint8_t v : scratch) {
        spread += std::fabs(v - median);
    }
    spread = std::max(1.0, 3.0 * 1.2533 * spread / static_cast<double>(scratch.size()));
    double sum = 0;
    int n = 0;
    for (const uint8_t v : scratch) {
        if (std::fabs(v - median) <= spread) {
            sum += v;
            ++n;
        }
    }
    return sum / n;
}

// Half-flux radius within `aperture` of (cx, cy). Each pixel's flux is spread evenly over its
// square by s x s sub-samples, so small stars get a smooth radial curve; the variance that
// spreading adds is taken off again, exactly for a Gaussian profile. Negative when the
// aperture holds no flux.
double halfFluxWithin(const LumaPlane& plane, double cx, double cy, double aperture, double sky,
                      std::vector<double>& bins) {
    const int s = aperture < 12 ? 4 : 2;
    const double weight = 1.0 / (s * s);
    const double limit = aperture * aperture;
    const std::size_t binCount = 2048;
    const double binWidth = limit / binCount;
    bins.assign(binCount, 0.0);
    double total = 0;
    const int x0 = static_cast<int>(std::floor(cx - aperture));
    const int x1 = static_cast<int>(std::ceil(cx + aperture));
    const int y0 = static_cast<int>(std::floor(cy - aperture));
    const int y1 = static_cast<int>(std::ceil(cy + aperture));
    const double toBin = 1.0 / binWidth;
    std::array<double, 4> offsets{};
    for (int i = 0; i < s; ++i) {
        offsets[static_cast<std::size_t>(i)] = (i + 0.5) / s;
    }
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double flux = (plane.at(x, y) - sky) * weight;
            for (int j = 0; j < s; ++j) {
                const double dy = y + offsets[static_cast<std::size_t>(j)] - cy;
                for (int i = 0; i < s; ++i) {
                    const double dx = x + offsets[static_cast<std::size_t>(i)] - cx;
                    const double d2 = dx * dx + dy * dy;
                    if (d2 < limit) {
                        bins[static_cast<std::size_t>(d2 * toBin)] += flux;
                        total += flux;
                    }
                }
            }
        }
    }
    if (total <= 0) {
        return -1;
    }
    double cumulative = 0;
    double d2 = limit;
    for (std::size_t k = 0; k < binCount; ++k) {
        if (cumulative + bins[k] >= total / 2 && bins[k] > 0) {
            d2 = (static_cast<double>(k) + (total / 2 - cumulative) / bins[k]) * binWidth;
            break;
        }
        cumulative += bins[k];
    }
    // A Gaussian's half-flux radius is sqrt(2 ln 2) sigma; sub-sampling added (1 - 1/s^2) / 12
    // to sigma squared.
    const double added = 2.0 * std::log(2.0) * (1.0 - weight) / 12.0;
    return std::sqrt(std::max(d2 - added, d2 * 0.25));
}

// Measures one blob; none when its aperture and sky annulus do not fit the plane.
std::optional<double> measureStar(const LumaPlane& plane, const Blob& blob,
                                  std::vector<uint8_t>& skyScratch, std::vector<double>& bins) {
    const double cx = blob.sumX / blob.sumFlux;
    const double cy = blob.sumY / blob.sumFlux;
    // A first aperture from the blob's own spread saves rounds; the rounds then correct it.
    const double variance =
        std::max(0.0, (blob.sumXX + blob.sumYY) / blob.sumFlux - cx * cx - cy * cy);
    double aperture = std::max(3.0, 3.0 * std::sqrt(std::log(2.0) * variance) + 2.0);
    double hfr = -1;
    for (int round = 0; round < 3; ++round) {
        const double outer = aperture + 1 + kAnnulus;
        if (cx - outer < 0 || cy - outer < 0 || cx + outer >= plane.width - 1 ||
            cy + outer >= plane.height - 1 || aperture > kMaxAperture) {
            return std::nullopt;
        }
        const double sky = localSky(plane, cx, cy, aperture + 1, outer, skyScratch);
        hfr = halfFluxWithin(plane, cx, cy, aperture, sky, bins);
        if (hfr <= 0) {
            return std::nullopt;
        }
        // Three half-flux radii hold all but a sliver of a Gaussian's flux.
        const double wanted = std::max(3.0, 3.0 * hfr + 2.0);
        if (std::fabs(wanted - aperture) < 0.5) {
            break;
        }
        aperture = wanted;
    }
    return hfr;
}

bool qualifies(const Blob& blob, const LumaPlane& plane) {
    const int bw = blob.right - blob.left + 1;
    const int bh = blob.bottom - blob.top + 1;
    const int margin = kBox / 2 + 1;
    return blob.count >= kMinPixels && bw <= kMaxSide && bh <= kMaxSide &&
           std::max(bw, bh) <= kMaxAspect * std::min(bw, bh) && blob.count >= kMinFill * bw * bh &&
           blob.peak < kSaturated && blob.sumFlux > 0 && blob.left >= margin &&
           blob.top >= margin && blob.right < plane.width - margin &&
           blob.bottom < plane.height - margin;
}

}  // namespace

StarFigure starHalfFluxRadius(const LumaPlane& plane) {
    const int w = plane.width;
    const int h = plane.height;
    if (w < 4 * kBox || h < 4 * kBox) {
        return {};
    }
    const Background background = tileBackground(plane);
    const std::vector<int32_t> sums = boxSums(plane, background);
    const auto threshold = static_cast<int32_t>(
        std::max(kDetectSigmas * boxNoise(sums, w), kDetectFloor * kBox * kBox));

    // 8-connected blobs of box sums above the threshold, each walked once.
    std::vector<uint8_t> seen(plane.pixels.size(), 0);
    std::vector<int> stack;
    std::vector<uint8_t> skyScratch;
    std::vector<double> bins;
    std::vector<double> radii;
    for (int start = 0; start < w * h; ++start) {
        if (seen[static_cast<std::size_t>(start)] ||
            sums[static_cast<std::size_t>(start)] <= threshold) {
            continue;
        }
        Blob blob;
        blob.left = blob.right = start % w;
        blob.top = blob.bottom = start / w;
        seen[static_cast<std::size_t>(start)] = 1;
        stack.assign(1, start);
        while (!stack.empty()) {
            const int index = stack.back();
            stack.pop_back();
            const int x = index % w;
            const int y = index / w;
            const auto i = static_cast<std::size_t>(index);
            const double flux = std::max(0, plane.pixels[i] - background.at(x, y));
            ++blob.count;
            blob.left = std::min(blob.left, x);
            blob.right = std::max(blob.right, x);
            blob.top = std::min(blob.top, y);
            blob.bottom = std::max(blob.bottom, y);
            blob.peak = std::max<int>(blob.peak, plane.pixels[i]);
            blob.sumX += flux * (x + 0.5);
            blob.sumY += flux * (y + 0.5);
            blob.sumXX += flux * (x + 0.5) * (x + 0.5);
            blob.sumYY += flux * (y + 0.5) * (y + 0.5);
            blob.sumFlux += flux;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
                        continue;
                    }
                    const auto n = static_cast<std::size_t>(ny) * w + nx;
                    if (!seen[n] && sums[n] > threshold) {
                        seen[n] = 1;
                        stack.push_back(static_cast<int>(n));
                    }
                }
            }
        }
        if (!qualifies(blob, plane)) {
            continue;
        }
        if (const std::optional<double> hfr = measureStar(plane, blob, skyScratch, bins)) {
            radii.push_back(*hfr);
        }
    }
    StarFigure figure;
    figure.stars = static_cast<int>(radii.size());
    if (!radii.empty()) {
        auto middle = radii.begin() + static_cast<std::ptrdiff_t>(radii.size() / 2);
        std::nth_element(radii.begin(), middle, radii.end());
        double median = *middle;
        if (radii.size() % 2 == 0) {
            median = (median + *std::max_element(radii.begin(), middle)) / 2;
        }
        figure.halfFluxRadius = median;
    }
    return figure;
}

}  // namespace sharpline
