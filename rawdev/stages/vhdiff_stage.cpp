/*
 * Compares vertical with horizontal variation over a five-by-five cross and writes the signed
 * difference. The stage collects five input lines for each output line and passes them to the line
 * routine, keeping no state of its own between lines.
 */
#include "stages/vhdiff_stage.h"

#include "pipeline/stage_kinds.h"
#include "pipeline/wrapping_arith.h"
#include "rawmill/rawmill.h"

namespace rawmill {

// Inputs are white-balanced samples (|v| < 2^22), so every sum below stays far inside int32;
// beyond that range they wrap, as the vector form's do.
void vhDiffLineReference(const int32_t* const rows[5], int32_t width, int32_t* out) {
    const int32_t* s = rows[2];
    for (int32_t x = 0; x < width; ++x) {
        // The horizontal terms reach two columns to either side. A line of four columns or fewer
        // therefore comes out all zero.
        if (x < 2 || x >= width - 2) {
            out[x] = 0;
            continue;
        }
        const int32_t c2 = wrapAdd(s[x], s[x]);
        // The second difference misses a steady ramp, which the first difference catches. With
        // centre 100, 80 two lines away on both sides, and 50 and 60 on the adjacent lines, this
        // is 40 + 10 = 50.
        const int32_t vertical =
            wrapAdd(wrapMagnitude(wrapSub(wrapSub(c2, rows[0][x]), rows[4][x])),
                    wrapMagnitude(wrapSub(rows[1][x], rows[3][x])));
        const int32_t horizontal = wrapAdd(wrapMagnitude(wrapSub(wrapSub(c2, s[x - 2]), s[x + 2])),
                                           wrapMagnitude(wrapSub(s[x - 1], s[x + 1])));
        out[x] = wrapSub(vertical, horizontal);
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
