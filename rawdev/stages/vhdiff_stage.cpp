#include "stages/vhdiff_stage.h"

#include <algorithm>

#include "pipeline/lanes.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

namespace rawmill {

namespace {

template <typename V>
inline V vhDiffAt(const int32_t* const rows[5], int32_t x) {
    using lanes::load;
    using lanes::magnitude;
    const int32_t* s = rows[2];
    const V c2 = 2 * load<V>(s + x);
    const V vertical = magnitude(c2 - load<V>(rows[0] + x) - load<V>(rows[4] + x)) +
                       magnitude(load<V>(rows[1] + x) - load<V>(rows[3] + x));
    const V horizontal = magnitude(c2 - load<V>(s + x - 2) - load<V>(s + x + 2)) +
                         magnitude(load<V>(s + x - 1) - load<V>(s + x + 1));
    return vertical - horizontal;
}

}  // namespace

// Inputs are white-balanced samples (|v| < 2^22), so every sum below stays far inside int32.
void vhDiffLine(const int32_t* const rows[5], int32_t width, int32_t* out) {
    int32_t x = 2;
    for (; x + lanes::kCount <= width - 2; x += lanes::kCount) {
        lanes::store(out + x, vhDiffAt<lanes::Lanes>(rows, x));
    }
    for (; x < width - 2; ++x) {
        out[x] = vhDiffAt<int32_t>(rows, x);
    }
    for (int32_t x = 0; x < std::min(width, 2); ++x) {
        out[x] = 0;
    }
    for (int32_t x = std::max(width - 2, 2); x < width; ++x) {
        out[x] = 0;
    }
}

VHDiffStage::VHDiffStage(const char* name, int32_t width, int32_t /*height*/)
    : Component(name, 5, width, 4, 1) {
    setKind(kind::kVHDiff);
}

int32_t VHDiffStage::process(int32_t firstOffset, int32_t lastOffset) {
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* rows[5];
        for (int32_t d = -2; d <= 2; ++d) {
            rows[d + 2] = inputLine(0, o + d, 0);
            if (rows[d + 2] == nullptr) {
                return RESULT_MISSING;
            }
        }
        int32_t* out = ownLine(0, o);
        if (out == nullptr) {
            return RESULT_MISSING;
        }
        vhDiffLine(rows, width(), out);
    }
    return RESULT_OK;
}

}  // namespace rawmill
