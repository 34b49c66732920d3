/*
 * Turns a seven-line window of a green plane into a line of detail. Each line takes three low-pass
 * paths, all with a total gain of 16 away from the line ends, so their mix cancels on flat areas;
 * the result is then cored through a level map. start() finds both inputs, validates the tuning
 * words and builds the coring table. process() relies on that having succeeded, because it ignores
 * the results of the line steps.
 */
#include "stages/rapc_stage.h"

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

namespace rawmill {

namespace {

// (6 c + 4 (a + b) + d + e) / 4: the five-tap low-pass of step 1 and of the forms 2 and 3.
int32_t fiveTap(int32_t d, int32_t a, int32_t c, int32_t b, int32_t e) {
    // The weights add up to 16, so dividing by 4 gives a gain of 4: a flat 100 becomes 1600 / 4 =
    // 400. The division truncates toward zero, which a right shift would not do for negative sums.
    return wrapAdd(wrapAdd(wrapMul(6, c), wrapMul(4, wrapAdd(a, b))), wrapAdd(d, e)) / 4;
}

}  // namespace

// Each form has a gain of 4, so choosing another form changes the frequency response but not the
// level the later mix depends on.
bool rapcVerticalLineReference(SevenLines h, int32_t form, int32_t* out, int width) noexcept {
    const int32_t *m3 = h[0], *m2 = h[1], *m1 = h[2], *c = h[3], *p1 = h[4], *p2 = h[5], *p3 = h[6];
    switch (form) {
        case 2:
            for (int x = 0; x < width; ++x) {
                out[x] = fiveTap(m2[x], m1[x], c[x], p1[x], p2[x]);
            }
            return true;
        case 1:
            for (int x = 0; x < width; ++x) {
                const int32_t inner =
                    wrapAdd(wrapMul(15, wrapAdd(m1[x], p1[x])), wrapMul(6, wrapAdd(m2[x], p2[x])));
                const int32_t outer = wrapAdd(wrapMul(20, c[x]), wrapAdd(m3[x], p3[x]));
                out[x] = wrapAdd(inner, outer) / 16;
            }
            return true;
        case 0:
            for (int x = 0; x < width; ++x) {
                const int32_t near = wrapMul(17, wrapAdd(m1[x], p1[x]));
                // The centre weighs 2 * 14 = 28, so the taps are -1, 2, 17, 28, 17, 2, -1. Their
                // sum of 64 over 16 gives the gain of 4.
                const int32_t middle =
                    wrapMul(2, wrapAdd(wrapAdd(m2[x], wrapMul(14, c[x])), p2[x]));
                out[x] = wrapSub(wrapAdd(near, middle), wrapAdd(m3[x], p3[x])) / 16;
            }
            return true;
        default:
            return false;
    }
}

namespace {

// horizontalInteriorReference computes form 2 for whatever is not 0 or 3, so it depends on this
// check having run first.
bool horizontalForm(int32_t form) {
    return form == 0 || form == 2 || form == 3;
}

void horizontalInteriorReference(const int32_t* v, int32_t form, int32_t* out, int width) {
    if (form == 0) {
        for (int x = 1; x < width - 1; ++x) {
            out[x] = wrapAdd(wrapAdd(v[x - 1], wrapMul(2, v[x])), v[x + 1]);
        }
    } else if (form == 3) {
        for (int x = 2; x < width - 2; ++x) {
            out[x] = fiveTap(v[x - 2], v[x - 1], v[x], v[x + 1], v[x + 2]);
        }
    } else {
        for (int x = 2; x < width - 2; ++x) {
            const int32_t near =
                wrapAdd(wrapMul(4, wrapAdd(v[x - 1], v[x + 1])), wrapMul(10, v[x]));
            out[x] = wrapSub(near, wrapAdd(v[x - 2], v[x + 2])) / 4;
        }
    }
}

// The columns the inner filter leaves: 0 and W-1 of form 0, two each side of forms 2 and 3
// (every column of a line of 4 or fewer), which keep their sample or, form 2 with `scaleEdges`,
// four times it.
void horizontalEdges(const int32_t* v, int32_t form, bool scaleEdges, int32_t* out, int width) {
    if (form == 0) {
        // A one-column line has no right neighbour; the column stands in for it.
        const int last = width - 1;
        // Mirroring about the edge column, v[1] + 2 v[0] + v[1], keeps the gain of 4 that the
        // inner columns have.
        out[0] = wrapMul(2, wrapAdd(v[0], v[std::min(1, last)]));
        out[last] = wrapMul(2, wrapAdd(v[std::max(last - 1, 0)], v[last]));
        return;
    }
    const bool scaled = form == 2 && scaleEdges;
    // On short lines these indices repeat or fall outside: width 3 gives 0, 1, 1, 2. Repeats are
    // harmless because each write reads v, not out.
    for (int x : {0, 1, width - 2, width - 1}) {
        if (x >= 0 && x < width) {
            out[x] = scaled ? wrapMul(4, v[x]) : v[x];
        }
    }
}

}  // namespace

bool rapcHorizontalLineReference(const int32_t* v, int32_t form, bool scaleEdges, int32_t* out,
                                 int width) noexcept {
    if (!horizontalForm(form)) {
        return false;
    }
    // Without this guard an empty line would make horizontalEdges write out[-1] in form 0.
    if (width > 0) {
        horizontalInteriorReference(v, form, out, width);
        horizontalEdges(v, form, scaleEdges, out, width);
    }
    return true;
}

bool rapcHorizontalLine(const int32_t* v, int32_t form, bool scaleEdges, int32_t* out,
                        int width) noexcept {
    if (!horizontalForm(form)) {
        return false;
    }
    if (width > 0) {
        rapcHorizontalInterior(v, form, out, width);
        horizontalEdges(v, form, scaleEdges, out, width);
    }
    return true;
}

// The gain of 4 * (1 + 2 + 1) = 16 equals what the other two ports reach with a vertical and a
// horizontal filter.
void rapcCentreLineReference(SevenLines h, int32_t* out, int width) noexcept {
    const int32_t *m1 = h[2], *c = h[3], *p1 = h[4];
    for (int x = 0; x < width; ++x) {
        out[x] = wrapMul(4, wrapAdd(wrapAdd(p1[x], wrapMul(2, c[x])), m1[x]));
    }
}

// The weights 8, -(8 - mix) and -mix add up to zero. With mix 3 and port0 = port1 = 1600, a port2
// of 1600 gives 0 and one of 1700 gives (13600 - 8000 - 4800) / 8 = 100. port0 is both input and
// result, so a second call on the same line would mix the mixed value again.
void rapcMixLineReference(const int32_t* port1, const int32_t* port2, int32_t mix, int32_t* port0,
                          int width) noexcept {
    const int32_t rest = 8 - mix;
    for (int x = 0; x < width; ++x) {
        const int32_t kept = wrapSub(wrapMul(8, port2[x]), wrapMul(rest, port0[x]));
        port0[x] = wrapSub(kept, wrapMul(mix, port1[x])) / 8;
    }
}

RApcStage::RApcStage(const char* name, int32_t width, int32_t /*height*/, const DevelopState& state)
    : ApertureStage(name, 7, width, 3, kind::kRApc, state) {}

int32_t RApcStage::start() {
    if (switchedOff()) {
        return RESULT_OK;
    }
    green_ = findInput(kind::kHPaiNotchLpf);
    levels_ = findInput(kind::kBCApc);
    if (green_ == nullptr || levels_ == nullptr) {
        return RESULT_BAD_PARAMETER;
    }
    // The forms are checked in the order of the steps that use them, before any line is
    // written: every line then gets all steps or none.
    const int16_t* words = state_.apertureParams;
    form0_ = words[6];
    vertical1_ = words[5];
    form1_ = words[7];
    mix_ = words[8];
    if (!horizontalForm(form0_)) {
        return RESULT_BAD_PARAMETER;
    }
    // The bounds are the forms rapcVerticalLineReference knows. process() would not notice a
    // refusal and would go on to filter stale scratch.
    if (vertical1_ < 0 || vertical1_ > 2) {
        return RESULT_BAD_TUNING;
    }
    if (!horizontalForm(form1_)) {
        return RESULT_BAD_PARAMETER;
    }
    // This range keeps the factor 8 - mix of the mixing step between 1 and 16.
    if (mix_ > 7 || mix_ < -8) {
        return RESULT_BAD_TUNING;
    }
    if (const int32_t result = allocateScratch(); result != RESULT_OK) {
        return result;
    }
    return coring_.build(words + 34);
}

int32_t RApcStage::process(int32_t firstOffset, int32_t lastOffset) {
    if (switchedOff()) {
        return RESULT_OK;
    }
    const int w = width();
    int32_t* scratch = this->scratch();
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* h[7];
        int32_t* port0 = ownLine(0, o);
        int32_t* port1 = ownLine(1, o);
        int32_t* port2 = ownLine(2, o);
        const int32_t* map = levels_->outputLine(o, 1);
        if (!gatherSevenLines(*green_, o, 0, h) || port0 == nullptr || port1 == nullptr ||
            port2 == nullptr || map == nullptr) {
            return RESULT_MISSING;
        }
        // Three low-passed versions of the green plane, each vertical then horizontal.
        rapcVerticalLine(h, 2, scratch, w);
        rapcHorizontalLine(scratch, form0_, false, port0, w);
        // The scratch line is reused, so port 0 must have had its horizontal pass before this call
        // overwrites it.
        rapcVerticalLine(h, vertical1_, scratch, w);
        rapcHorizontalLine(scratch, form1_, true, port1, w);
        rapcCentreLine(h, port2, w);
        // Mixed into a band of detail, then cored.
        rapcMixLine(port1, port2, mix_, port0, w);
        coreLine(port0, map, port0, w, coring_.entries(), coring_.strength(), 1);
    }
    return RESULT_OK;
}

}  // namespace rawmill
