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

// Per-pixel background: each tile's median level.
std::vector<uint8_t> tileBackground(const LumaPlane& plane) {
    const int w = plane.width;
    const int h = plane.height;
    std::vector<uint8_t> background(plane.pixels.size());
    for (int ty = 0; ty < h; ty += kTile) {
        const int y1 = std::min(h, ty + kTile);
        for (int tx = 0; tx < w; tx += kTile) {
            const int x1 = std::min(w, tx + kTile);
            std::array<uint32_t, 256> histogram{};
            for (int y = ty; y < y1; ++y) {
                const uint8_t* row = plane.row(y);
                for (int x = tx; x < x1; ++x) {
                    ++histogram[row[x]];
                }
            }
            const auto median = static_cast<uint8_t>(
                histogramMedian(histogram, static_cast<uint64_t>(y1 - ty) * (x1 - tx)));
            for (int y = ty; y < y1; ++y) {
                std::fill_n(&background[static_cast<std::size_t>(y) * w + tx], x1 - tx, median);
            }
        }
    }
    return background;
}

// Sums of the residual (level less background) over the 5 x 5 box round each pixel; the
// border rows and columns the box does not fit stay 0.
std::vector<int32_t> boxSums(const LumaPlane& plane, const std::vector<uint8_t>& background) {
    const int w = plane.width;
    const int h = plane.height;
    const int r = kBox / 2;
    std::vector<int32_t> across(plane.pixels.size(), 0);
    for (int y = 0; y < h; ++y) {
        const std::size_t base = static_cast<std::size_t>(y) * w;
        int32_t sum = 0;
        for (int x = 0; x < w; ++x) {
            sum += plane.pixels[base + x] - background[base + x];
            if (x >= kBox) {
                sum -= plane.pixels[base + x - kBox] - background[base + x - kBox];
            }
            if (x >= kBox - 1) {
                across[base + x - r] = sum;
            }
        }
    }
    std::vector<int32_t> sums(plane.pixels.size(), 0);
    for (int y = r; y < h - r; ++y) {
        int32_t* out = &sums[static_cast<std::size_t>(y) * w];
        for (int k = -r; k <= r; ++k) {
            const int32_t* in = &across[static_cast<std::size_t>(y + k) * w];
            for (int x = r; x < w - r; ++x) {
                out[x] += in[x];
            }
        }
    }
    return sums;
}

// Robust spread of the box sums: 1.4826 times their median distance from 0.
double boxNoise(const std::vector<int32_t>& sums) {
    std::vector<uint32_t> histogram(256 * kBox * kBox + 1, 0);
    for (const int32_t s : sums) {
        ++histogram[static_cast<std::size_t>(std::abs(s))];
    }
    uint64_t seen = 0;
    for (std::size_t v = 0; v < histogram.size(); ++v) {
        seen += histogram[v];
        if (2 * seen >= sums.size()) {
            return 1.4826 * static_cast<double>(v);
        }
    }
    return 0;
}

struct Blob {
    int count = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
    int peak = 0;
    double sumX = 0, sumY = 0, sumFlux = 0;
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
    const std::size_t binCount = 4096;
    const double binWidth = limit / binCount;
    bins.assign(binCount, 0.0);
    double total = 0;
    const int x0 = static_cast<int>(std::floor(cx - aperture));
    const int x1 = static_cast<int>(std::ceil(cx + aperture));
    const int y0 = static_cast<int>(std::floor(cy - aperture));
    const int y1 = static_cast<int>(std::ceil(cy + aperture));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double flux = (plane.at(x, y) - sky) * weight;
            for (int j = 0; j < s; ++j) {
                const double dy = y + (j + 0.5) / s - cy;
                for (int i = 0; i < s; ++i) {
                    const double dx = x + (i + 0.5) / s - cx;
                    const double d2 = dx * dx + dy * dy;
                    if (d2 < limit) {
                        bins[static_cast<std::size_t>(d2 / binWidth)] += flux;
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
    double aperture = std::max(3.0, 1.5 * std::sqrt(blob.count / 3.14159265) + 2.0);
    double hfr = -1;
    for (int round = 0; round < 4; ++round) {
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
    const std::vector<uint8_t> background = tileBackground(plane);
    const std::vector<int32_t> sums = boxSums(plane, background);
    const double threshold = std::max(kDetectSigmas * boxNoise(sums), kDetectFloor * kBox * kBox);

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
            const double flux = std::max(0, plane.pixels[i] - background[i]);
            ++blob.count;
            blob.left = std::min(blob.left, x);
            blob.right = std::max(blob.right, x);
            blob.top = std::min(blob.top, y);
            blob.bottom = std::max(blob.bottom, y);
            blob.peak = std::max<int>(blob.peak, plane.pixels[i]);
            blob.sumX += flux * (x + 0.5);
            blob.sumY += flux * (y + 0.5);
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
