#include "pipeline/median_crcb_stage.h"

#include <algorithm>
#include <array>

#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

namespace rawmill {

namespace {

inline void sort2(int32_t& a, int32_t& b) {
    const int32_t low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

// With the five columns of a window sorted (low <= mid <= high), rank the lows, mids and highs
// separately: L1..L3 and M1 then lie in the lowest seven of the fifteen and H3..H5 and M5 in the
// highest seven, so the median is the 4th smallest of the seven candidates L4, L5, M2, M3, M4, H1,
// H2, found by merging three short sorted chains.
inline int32_t windowMedian(const int32_t* low, const int32_t* mid, const int32_t* high) {
    // Two largest lows.
    int32_t a = low[0], b = low[1], c = low[2], d = low[3];
    sort2(a, b);
    sort2(c, d);
    const int32_t lowTop4 = std::max(b, d);
    const int32_t lowSecond4 = std::max(std::min(b, d), std::max(a, c));
    const int32_t l5 = std::max(lowTop4, low[4]);
    const int32_t l4 = std::max(std::min(lowTop4, low[4]), lowSecond4);

    // Two smallest highs.
    a = high[0], b = high[1], c = high[2], d = high[3];
    sort2(a, b);
    sort2(c, d);
    const int32_t highBottom4 = std::min(a, c);
    const int32_t highSecond4 = std::min(std::max(a, c), std::min(b, d));
    const int32_t h1 = std::min(highBottom4, high[4]);
    const int32_t h2 = std::min(std::max(highBottom4, high[4]), highSecond4);

    // Middle three mids: a five-element sorting network (the unused outputs fold away).
    int32_t m0 = mid[0], m1 = mid[1], m2 = mid[2], m3 = mid[3], m4 = mid[4];
    sort2(m0, m1);
    sort2(m3, m4);
    sort2(m2, m4);
    sort2(m2, m3);
    sort2(m1, m4);
    sort2(m0, m3);
    sort2(m0, m2);
    sort2(m1, m3);
    sort2(m1, m2);

    // Merge (l4, l5) with (h1, h2) into x1..x4, then the 4th smallest of x and (m1, m2, m3).
    const int32_t x1 = std::min(l4, h1);
    const int32_t x4 = std::max(l5, h2);
    const int32_t u = std::max(l4, h1);
    const int32_t v = std::min(l5, h2);
    const int32_t x2 = std::min(u, v);
    const int32_t x3 = std::max(u, v);
    return std::min(std::min(std::max(x1, m3), std::max(x2, m2)), std::min(std::max(x3, m1), x4));
}

inline void copyEdgeColumns(const int32_t* centre, int32_t width, int32_t* out) {
    if (width < 5) {
        std::copy(centre, centre + std::max(width, 0), out);
        return;
    }
    out[0] = centre[0];
    out[1] = centre[1];
    out[width - 2] = centre[width - 2];
    out[width - 1] = centre[width - 1];
}

}  // namespace

void median15(const int32_t* above, const int32_t* centre, const int32_t* below, int32_t width,
              int32_t* out) {
    copyEdgeColumns(centre, width, out);
    if (width < 5) {
        return;
    }
    // Sorted column triples for a run of outputs, kept on the stack: no allocation per line.
    constexpr int32_t kRun = 256;
    std::array<int32_t, kRun + 4> low;
    std::array<int32_t, kRun + 4> mid;
    std::array<int32_t, kRun + 4> high;
    for (int32_t start = 2; start < width - 2; start += kRun) {
        const int32_t count = std::min(kRun, width - 2 - start);
        const int32_t column0 = start - 2;
        for (int32_t i = 0; i < count + 4; ++i) {
            int32_t a = above[column0 + i];
            int32_t b = centre[column0 + i];
            int32_t c = below[column0 + i];
            sort2(a, b);
            sort2(b, c);
            sort2(a, b);
            low[i] = a;
            mid[i] = b;
            high[i] = c;
        }
        for (int32_t i = 0; i < count; ++i) {
            out[start + i] = windowMedian(&low[i], &mid[i], &high[i]);
        }
    }
}

void median15Reference(const int32_t* above, const int32_t* centre, const int32_t* below,
                       int32_t width, int32_t* out) {
    for (int32_t x = 0; x < width; ++x) {
        if (x < 2 || x > width - 3) {
            out[x] = centre[x];
            continue;
        }
        std::array<int32_t, 15> window;
        for (int32_t k = 0; k < 5; ++k) {
            window[k] = above[x - 2 + k];
            window[5 + k] = centre[x - 2 + k];
            window[10 + k] = below[x - 2 + k];
        }
        std::nth_element(window.begin(), window.begin() + 7, window.end());
        out[x] = window[7];
    }
}

MedianCrCbStage::MedianCrCbStage(const char* name, int32_t width, int32_t /*height*/,
                                 int16_t enabled)
    : Component(name, 3, width, 4, 2), medianEnabled_(enabled) {
    setKind(kind::kMedianCrCb);
}

int32_t MedianCrCbStage::process(int32_t firstOffset, int32_t lastOffset) {
    Component* interpolation = findInput(kind::kInterpolation);
    if (interpolation == nullptr) {
        return RESULT_MISSING;
    }
    if (medianEnabled_ != 1) {
        return RESULT_OK;
    }
    // Port 0 from R - G (interpolation port 1), port 1 from B - G (interpolation port 2).
    for (int32_t port = 0; port < 2; ++port) {
        for (int32_t o = firstOffset; o <= lastOffset; ++o) {
            const int32_t* above = interpolation->outputLine(o - 1, port + 1);
            const int32_t* centre = interpolation->outputLine(o, port + 1);
            const int32_t* below = interpolation->outputLine(o + 1, port + 1);
            int32_t* out = ownLine(port, o);
            if (above == nullptr || centre == nullptr || below == nullptr || out == nullptr) {
                return RESULT_MISSING;
            }
            median15(above, centre, below, width(), out);
        }
    }
    return RESULT_OK;
}

}  // namespace rawmill
