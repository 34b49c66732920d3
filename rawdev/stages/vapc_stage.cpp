/*
 * Extracts vertical detail from a seven-line window of a green plane, smooths it along the line
 * and cores it through a level map. start() must find both inputs, accept the tuning words and
 * build the coring table before process() runs. For each offset the vertical result goes to the
 * scratch line, is smoothed from there into the stage's output line, and is cored in place.
 */
#include "stages/vapc_stage.h"

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

namespace rawmill {

void vapcVerticalLineReference(SevenLines h, int32_t form, int32_t* out, int width) noexcept {
    const int32_t *m3 = h[0], *m2 = h[1], *m1 = h[2], *c = h[3], *p1 = h[4], *p2 = h[5], *p3 = h[6];
    if (form == 0) {
        for (int x = 0; x < width; ++x) {
            // Flat areas give 0, while a centre line of 100 between zero lines gives 200 / 2 =
            // 100.
            out[x] = wrapSub(wrapSub(wrapMul(2, c[x]), p2[x]), m2[x]) / 2;
        }
    } else if (form == 5) {
        for (int x = 0; x < width; ++x) {
            const int32_t centre = wrapSub(wrapSub(wrapMul(2, c[x]), p2[x]), m2[x]);
            // Multiplied out, the sum is 8 c - 4 (m2 + p2) + (m3 + p3) - (m1 + p1), again zero on
            // flat areas; a lone centre of 100 gives 800 / 8 = 100.
            const int32_t outer = wrapAdd(wrapMul(4, centre), wrapAdd(p3[x], m3[x]));
            out[x] = wrapSub(outer, wrapAdd(p1[x], m1[x])) / 8;
        }
    } else {
        // No vertical detail of this form: a zero line, never a stale one.
        for (int x = 0; x < width; ++x) {
            out[x] = 0;
        }
    }
}

namespace {

// Columns 0, 1, W-2 and W-1 (all of a line of 4 or fewer) are copied.
void copySmoothEdges(const int32_t* v, int32_t* out, int width) {
    for (int x : {0, 1, width - 2, width - 1}) {
        if (x >= 0 && x < width) {
            out[x] = v[x];
        }
    }
}

}  // namespace

// out must be a different line from v, because v[x - 1] is read after out[x - 1] has been written.
void vapcSmoothLineReference(const int32_t* v, int32_t* out, int width) noexcept {
    copySmoothEdges(v, out, width);
    for (int x = 2; x < width - 2; ++x) {
        out[x] = wrapAdd(wrapAdd(v[x - 1], wrapMul(2, v[x])), v[x + 1]) / 2;
    }
}

void vapcSmoothLine(const int32_t* v, int32_t* out, int width) noexcept {
    copySmoothEdges(v, out, width);
    vapcSmoothInterior(v, out, width);
}

VApcStage::VApcStage(const char* name, int32_t width, int32_t /*height*/, const DevelopState& state)
    : ApertureStage(name, 7, width, 1, kind::kVApc, state) {}

int32_t VApcStage::start() {
    if (switchedOff()) {
        return RESULT_OK;
    }
    green_ = findInput(kind::kHPaiNotchLpf);
    levels_ = findInput(kind::kBCApc);
    if (green_ == nullptr || levels_ == nullptr) {
        return RESULT_BAD_PARAMETER;
    }
    const int16_t* words = state_.apertureParams;
    if (words[4] != 6) {
        return RESULT_BAD_TUNING;
    }
    // The form is stored without a range check; vapcVerticalLineReference defines an unknown form
    // as a zero line, not as an error.
    form_ = words[3];
    if (const int32_t result = allocateScratch(); result != RESULT_OK) {
        return result;
    }
    return coring_.build(words + 26);
}

int32_t VApcStage::process(int32_t firstOffset, int32_t lastOffset) {
    if (switchedOff()) {
        return RESULT_OK;
    }
    const int w = width();
    int32_t* scratch = this->scratch();
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* h[7];
        int32_t* out = ownLine(0, o);
        const int32_t* map = levels_->outputLine(o, 1);
        if (!gatherSevenLines(*green_, o, 0, h) || out == nullptr || map == nullptr) {
            return RESULT_MISSING;
        }
        vapcVerticalLine(h, form_, scratch, w);
        vapcSmoothLine(scratch, out, w);
        coreLine(out, map, out, w, coring_.entries(), coring_.strength(), 1);
    }
    return RESULT_OK;
}

}  // namespace rawmill
