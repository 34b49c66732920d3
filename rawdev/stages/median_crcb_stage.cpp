#include "stages/median_crcb_stage.h"

#include <algorithm>
#include <array>

#include "pipeline/lanes.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

namespace rawmill {

namespace {

using lanes::highest;
using lanes::kCount;
using lanes::Lanes;
using lanes::load;
using lanes::lowest;
using lanes::store;

template <typename V>
inline void sort2(V& a, V& b) {
    const V low = lowest(a, b);
    b = highest(a, b);
    a = low;
}

// Sorts the column triples above/centre/below[x] into low/mid/high[x - first].
template <typename V>
inline void sortColumns(const int32_t* above, const int32_t* centre, const int32_t* below,
                        int32_t x, int32_t* low, int32_t* mid, int32_t* high) {
    V a = load<V>(above + x);
    V b = load<V>(centre + x);
    V c = load<V>(below + x);
    sort2(a, b);
    sort2(b, c);
    sort2(a, b);
    store(low, a);
    store(mid, b);
    store(high, c);
}

// With the five columns of a window sorted (low <= mid <= high), rank the lows, mids and highs
// separately: L1..L3 and M1 then lie in the lowest seven of the fifteen and H3..H5 and M5 in the
// highest seven, so the median is the 4th smallest of the seven candidates L4, L5, M2, M3, M4, H1,
// H2, found by merging three short sorted chains.
template <typename V>
inline V windowMedian(const int32_t* lowColumns, const int32_t* midColumns,
                      const int32_t* highColumns) {
    V low[5];
    V mid[5];
    V high[5];
    for (int k = 0; k < 5; ++k) {
        low[k] = load<V>(lowColumns + k);
        mid[k] = load<V>(midColumns + k);
        high[k] = load<V>(highColumns + k);
    }
    // Two largest lows.
    V a = low[0], b = low[1], c = low[2], d = low[3];
    sort2(a, b);
    sort2(c, d);
    const V lowTop4 = highest(b, d);
    const V lowSecond4 = highest(lowest(b, d), highest(a, c));
    const V l5 = highest(lowTop4, low[4]);
    const V l4 = highest(lowest(lowTop4, low[4]), lowSecond4);

    // Two smallest highs.
    a = high[0], b = high[1], c = high[2], d = high[3];
    sort2(a, b);
    sort2(c, d);
    const V highBottom4 = lowest(a, c);
    const V highSecond4 = lowest(highest(a, c), lowest(b, d));
    const V h1 = lowest(highBottom4, high[4]);
    const V h2 = lowest(highest(highBottom4, high[4]), highSecond4);

    // Middle three mids: a five-element sorting network (the unused outputs fold away).
    V m0 = mid[0], m1 = mid[1], m2 = mid[2], m3 = mid[3], m4 = mid[4];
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
    const V x1 = lowest(l4, h1);
    const V x4 = highest(l5, h2);
    const V u = highest(l4, h1);
    const V v = lowest(l5, h2);
    const V x2 = lowest(u, v);
    const V x3 = highest(u, v);
    return lowest(lowest(highest(x1, m3), highest(x2, m2)), lowest(highest(x3, m1), x4));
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
    alignas(16) int32_t low[kRun + 4];
    alignas(16) int32_t mid[kRun + 4];
    alignas(16) int32_t high[kRun + 4];
    for (int32_t start = 2; start < width - 2; start += kRun) {
        const int32_t count = std::min(kRun, width - 2 - start);
        const int32_t column0 = start - 2;
        const int32_t columns = count + 4;
        int32_t i = 0;
        for (; i + kCount <= columns; i += kCount) {
            sortColumns<Lanes>(above, centre, below, column0 + i, low + i, mid + i, high + i);
        }
        for (; i < columns; ++i) {
            sortColumns<int32_t>(above, centre, below, column0 + i, low + i, mid + i, high + i);
        }
        i = 0;
        for (; i + kCount <= count; i += kCount) {
            store(out + start + i, windowMedian<Lanes>(low + i, mid + i, high + i));
        }
        for (; i < count; ++i) {
            out[start + i] = windowMedian<int32_t>(low + i, mid + i, high + i);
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

int32_t MedianCrCbStage::start() {
    interpolation_ = findInput(kind::kInterpolation);
    return interpolation_ != nullptr ? RESULT_OK : RESULT_MISSING;
}

int32_t MedianCrCbStage::process(int32_t firstOffset, int32_t lastOffset) {
    Component* interpolation = interpolation_;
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
