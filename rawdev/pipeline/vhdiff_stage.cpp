/*
 * Measures at each pixel whether the picture changes more down the column or along the line.
 * process() gathers the five input lines around each output line for the kernel and stops with
 * RESULT_MISSING at the first absent one. The interpolation stage takes its direction from the
 * sign and its blend strength from the size.
 */
#include "pipeline/vhdiff_stage.h"

#include <algorithm>
#include <cstdlib>

#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

namespace rawmill {

// Inputs are white-balanced samples (|v| < 2^22), so every sum below stays far inside int32.
void vhDiffLine(const int32_t* const rows[5], int32_t width, int32_t* out) {
    const int32_t* up2 = rows[0];
    const int32_t* up1 = rows[1];
    const int32_t* s = rows[2];
    const int32_t* down1 = rows[3];
    const int32_t* down2 = rows[4];
    for (int32_t x = 2; x < width - 2; ++x) {
        // A vertical sum of 0 against a horizontal |200 - 120| + |40 - 70| = 110 gives -110:
        // negative means smoother vertically.
        const int32_t c2 = 2 * s[x];
        const int32_t vertical = std::abs(c2 - up2[x] - down2[x]) + std::abs(up1[x] - down1[x]);
        const int32_t horizontal =
            std::abs(c2 - s[x - 2] - s[x + 2]) + std::abs(s[x - 1] - s[x + 1]);
        out[x] = vertical - horizontal;
    }
    // Border columns lack neighbours at distance 2. Their 0 selects blend weight 0 in the
    // interpolation stage.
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
