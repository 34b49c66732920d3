/*
 * Filters the two colour-difference planes of the interpolation with a 3 by 5 median, one plane
 * after the other. The start step looks up the interpolation input that process reads, so it has
 * to succeed first. The enable flag is read at the beginning of each process call, so a change
 * takes effect from the next call.
 */
#include "stages/median_crcb_stage.h"

#include <algorithm>
#include <array>

#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

namespace rawmill {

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
        // Puts the 8th smallest value at index 7 without a full sort. It reorders the window,
        // which is therefore refilled for each column.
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
    // Success is returned although the output lines keep their former contents.
    if (medianEnabled_ != 1) {
        return RESULT_OK;
    }
    // Port 0 from R - G (interpolation port 1), port 1 from B - G (interpolation port 2).
    for (int32_t port = 0; port < 2; ++port) {
        for (int32_t o = firstOffset; o <= lastOffset; ++o) {
            // Offsets 0 to 7 need interpolation lines -1 to 8; a missing one ends the call with
            // RESULT_MISSING.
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
