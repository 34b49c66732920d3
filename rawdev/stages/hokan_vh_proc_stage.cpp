/*
 * Fills four colour planes per line from three neighbouring white-balanced lines. A vertical pass
 * places each colour at its own sites, a horizontal pass fills the columns between them, and the
 * two middle planes are then exchanged where the VHDiff measure asks for it. start takes the
 * threshold from the develop state and leaves the inputs and the scratch line to the base class,
 * so it must succeed before process runs.
 */
#include "stages/hokan_vh_proc_stage.h"

#include <algorithm>

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"
#include "stages/two_phase_filters.h"

namespace rawmill {

// Sums replace means, so the scale doubles: 10, 0, 20, 0 becomes 20, 30, 40, 40. The ends are set
// by hand because a neighbour is missing there.
void spreadEvenColumns(const int32_t* o, int32_t width, int32_t* out) {
    twoPhaseColumns(TwoPhaseFilter::kSpreadEven, o, 2, width - 2, out);
    out[0] = 2 * o[0];
    out[1] = o[0] + o[2];
    out[width - 2] = 2 * o[width - 2];
    out[width - 1] = 2 * o[width - 2];
}

void spreadOddColumns(const int32_t* o, int32_t width, int32_t* out) {
    twoPhaseColumns(TwoPhaseFilter::kSpreadOdd, o, 2, width - 2, out);
    out[0] = 2 * o[1];
    out[1] = 2 * o[1];
    out[width - 2] = o[width - 3] + o[width - 1];
    out[width - 1] = 2 * o[width - 1];
}

void exchangeWhereHorizontal(const int32_t* measure, int32_t threshold, int32_t width,
                             int32_t* first, int32_t* second) {
    // Widened to 64 bits because the negated smallest int32_t would not fit. With a threshold of
    // 50, -51 swaps and -50 does not.
    const int64_t limit = -static_cast<int64_t>(threshold);
    for (int32_t x = 0; x < width; ++x) {
        const bool swap = measure[x] < limit;
        const int32_t a = first[x];
        const int32_t b = second[x];
        first[x] = swap ? b : a;
        second[x] = swap ? a : b;
    }
}

HokanVHProcStage::HokanVHProcStage(const char* name, int32_t width, int32_t /*height*/,
                                   const DevelopState& state)
    : DemosaicStage(name, 3, width, 4, 4), state_(state) {
    setKind(kind::kHokanVHProc);
}

int32_t HokanVHProcStage::start() {
    threshold_ = state_.interpolationParams[1];
    return DemosaicStage::start();
}

int32_t HokanVHProcStage::process(int32_t firstOffset, int32_t lastOffset) {
    const int32_t w = width();
    // Each line depends only on input lines and its own planes, so the three passes can run
    // line by line with the same result as pass by pass.
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        // The input must also hold one line before and one after the requested range.
        const int32_t* above = balance()->outputLine(o - 1, 0);
        const int32_t* centre = balance()->outputLine(o, 0);
        const int32_t* below = balance()->outputLine(o + 1, 0);
        const int32_t* measure = vhDiff()->outputLine(o, 0);
        int32_t* const planes[4] = {ownLine(0, o), ownLine(1, o), ownLine(2, o), ownLine(3, o)};
        if (above == nullptr || centre == nullptr || below == nullptr || measure == nullptr ||
            std::find(planes, planes + 4, nullptr) != planes + 4) {
            return RESULT_MISSING;
        }
        hokanVerticalLine(above, centre, below, w, ((currentLine() + o) & 1) != 0, planes);
        horizontalPass(planes[0], spreadEvenColumns);
        horizontalPass(planes[1], spreadOddColumns);
        horizontalPass(planes[2], spreadEvenColumns);
        horizontalPass(planes[3], spreadOddColumns);
        // This has to follow the spreading: before it, planes 1 and 2 carry their values in
        // opposite columns.
        exchangeWhereHorizontal(measure, threshold_, w, planes[1], planes[2]);
    }
    return RESULT_OK;
}

}  // namespace rawmill
