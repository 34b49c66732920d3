/*
 * Interpolates four full-width colour planes for each line from balanced sensor lines. Samples are
 * first combined vertically, then spread across the missing columns, and finally planes 1 and 2
 * trade values where the direction measure calls for it. Both interpolation steps keep sums
 * instead of averages, so results carry four times the input scale.
 */
#include "pipeline/hokan_vh_proc_stage.h"

#include <algorithm>

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

namespace rawmill {

void hokanVerticalLine(const int32_t* above, const int32_t* centre, const int32_t* below,
                       int32_t width, bool oddLine, int32_t* const planes[4]) {
    int32_t* p0 = planes[0];
    int32_t* p1 = planes[1];
    int32_t* p2 = planes[2];
    int32_t* p3 = planes[3];
    // On an even line red and G1 are on this line, G2 and blue above and below; the reverse on
    // an odd line.
    int32_t* evenHere = oddLine ? p2 : p0;
    int32_t* evenAround = oddLine ? p0 : p2;
    int32_t* oddHere = oddLine ? p3 : p1;
    int32_t* oddAround = oddLine ? p1 : p3;
    for (int32_t x = 0; x + 1 < width; x += 2) {
        // Doubling a sample puts it on the same scale as the sum of two neighbours in the line
        // below, without a rounding division.
        evenHere[x] = 2 * centre[x];
        evenAround[x] = above[x] + below[x];
        oddHere[x + 1] = 2 * centre[x + 1];
        oddAround[x + 1] = above[x + 1] + below[x + 1];
        p1[x] = 0;
        p3[x] = 0;
        p0[x + 1] = 0;
        p2[x + 1] = 0;
    }
}

// Needs an even width of at least 2, and `out` must not overlap `orig`, whose samples are read
// again after their column is written. Samples 10 and 20 at columns 0 and 2 give 20, 30, 40, 40;
// the last column repeats its neighbour.
void spreadEvenColumns(const int32_t* orig, int32_t width, int32_t* out) {
    for (int32_t x = 0; x + 3 < width; x += 2) {
        out[x] = 2 * orig[x];
        out[x + 1] = orig[x] + orig[x + 2];
    }
    out[width - 2] = 2 * orig[width - 2];
    out[width - 1] = 2 * orig[width - 2];
}

// The mirror case, with the edge on the left: samples 10 and 20 at columns 1 and 3 give 20, 20,
// 30, 40.
void spreadOddColumns(const int32_t* orig, int32_t width, int32_t* out) {
    out[0] = 2 * orig[1];
    out[1] = 2 * orig[1];
    for (int32_t x = 2; x + 1 < width; x += 2) {
        out[x] = orig[x - 1] + orig[x + 1];
        out[x + 1] = 2 * orig[x + 1];
    }
}

void exchangeWhereHorizontal(const int32_t* measure, int32_t threshold, int32_t width,
                             int32_t* first, int32_t* second) {
    // Widened first, since negating the smallest 32-bit value would overflow. The test is strict:
    // with threshold 50, -51 swaps and -50 does not.
    const int64_t limit = -static_cast<int64_t>(threshold);
    for (int32_t x = 0; x < width; ++x) {
        const bool swap = measure[x] < limit;
        const int32_t a = first[x];
        const int32_t b = second[x];
        first[x] = swap ? b : a;
        second[x] = swap ? a : b;
    }
}

HokanVHProcStage::HokanVHProcStage(const char* name, int32_t width, int32_t /*height*/)
    : DemosaicStage(name, 3, width, 4, 4) {
    setKind(kind::kHokanVHProc);
}

// Both offsets are inclusive, and an empty range succeeds without work.
int32_t HokanVHProcStage::process(int32_t firstOffset, int32_t lastOffset) {
    if (const int32_t result = prepare(); result != RESULT_OK) {
        return result;
    }
    const int32_t w = width();
    const int32_t threshold = developState().interpolationParams[1];
    // Each line depends only on input lines and its own planes, so the three passes can run
    // line by line with the same result as pass by pass.
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* above = balance()->outputLine(o - 1, 0);
        const int32_t* centre = balance()->outputLine(o, 0);
        const int32_t* below = balance()->outputLine(o + 1, 0);
        const int32_t* measure = vhDiff()->outputLine(o, 0);
        int32_t* const planes[4] = {ownLine(0, o), ownLine(1, o), ownLine(2, o), ownLine(3, o)};
        // Checked before this line is written; lines done earlier in the range stay written.
        if (above == nullptr || centre == nullptr || below == nullptr || measure == nullptr ||
            std::find(planes, planes + 4, nullptr) != planes + 4) {
            return RESULT_MISSING;
        }
        // Parity comes from the current line plus the offset, because the offset alone does not
        // tell which colours the line holds.
        hokanVerticalLine(above, centre, below, w, ((currentLine() + o) & 1) != 0, planes);
        horizontalPass(planes[0], spreadEvenColumns);
        horizontalPass(planes[1], spreadOddColumns);
        horizontalPass(planes[2], spreadEvenColumns);
        horizontalPass(planes[3], spreadOddColumns);
        // Comes after the horizontal passes, as it compares and swaps at every column and so needs
        // both planes filled.
        exchangeWhereHorizontal(measure, threshold, w, planes[1], planes[2]);
    }
    return RESULT_OK;
}

}  // namespace rawmill
