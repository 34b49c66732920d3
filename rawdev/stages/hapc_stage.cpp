/*
 * Computes two horizontal second-difference signals from port 1 of the Y mix stage and then cores
 * them in place. start looks up the inputs and builds one coring table per port; process first
 * fills both ports for the whole range and then runs each port through its own table, guided by
 * port 1 of the level stage. When the stage is switched off, both return RESULT_OK early, so the
 * inputs are neither looked up nor used.
 */
#include "stages/hapc_stage.h"

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

namespace rawmill {

namespace {

// The weights are 8 for x, -1, -4 and 1 on each side at distances 1 to 3, over 16. They cancel, so
// flat areas and even ramps give 0, while a lone sample of 160 gives 80.
int32_t wideDetail(const int32_t* y, int x, int left3, int right3) {
    const int32_t centre = wrapSub(wrapSub(wrapMul(2, y[x]), y[x + 2]), y[x - 2]);
    const int32_t outer = wrapAdd(wrapMul(4, centre), wrapAdd(y[left3], y[right3]));
    return wrapSub(outer, wrapAdd(y[x - 1], y[x + 1])) / 16;
}

// Every column outside 3..W-4: 0, but for the wide detail of columns 2 and W-3 on lines of 5 or
// more, which reach one column past the line; the nearest sample stands in.
void detailEdges(const int32_t* y, int32_t* wide, int32_t* narrow, int width) {
    // On short lines some of these columns coincide or fall outside, hence the test.
    for (int x : {0, 1, 2, width - 3, width - 2, width - 1}) {
        if (x >= 0 && x < width) {
            wide[x] = 0;
            narrow[x] = 0;
        }
    }
    if (width < 5) {
        return;
    }
    wide[2] = wideDetail(y, 2, 0, std::min(5, width - 1));
    wide[width - 3] = wideDetail(y, width - 3, std::max(width - 6, 0), width - 1);
}

}  // namespace

void hapcDetailLineReference(const int32_t* y, int32_t* wide, int32_t* narrow, int width) noexcept {
    for (int x = 3; x < width - 3; ++x) {
        wide[x] = wideDetail(y, x, x - 3, x + 3);
        narrow[x] = wrapSub(wrapSub(wrapMul(2, y[x]), y[x + 2]), y[x - 2]) / 4;
    }
    detailEdges(y, wide, narrow, width);
}

void hapcDetailLine(const int32_t* y, int32_t* wide, int32_t* narrow, int width) noexcept {
    hapcDetailInterior(y, wide, narrow, width);
    detailEdges(y, wide, narrow, width);
}

HApcStage::HApcStage(const char* name, int32_t width, int32_t /*height*/, const DevelopState& state)
    : ApertureStage(name, 1, width, 2, kind::kHApc, state) {}

int32_t HApcStage::start() {
    if (switchedOff()) {
        return RESULT_OK;
    }
    mix_ = findInput(kind::kYMix);
    levels_ = findInput(kind::kBCApc);
    if (mix_ == nullptr || levels_ == nullptr) {
        return RESULT_BAD_PARAMETER;
    }
    for (int port = 0; port < 2; ++port) {
        // Port 0 takes its parameters from word 10 on, port 1 from word 18 on.
        if (const int32_t result = coring_[port].build(state_.apertureParams + 10 + 8 * port);
            result != RESULT_OK) {
            return result;
        }
    }
    return RESULT_OK;
}

int32_t HApcStage::process(int32_t firstOffset, int32_t lastOffset) {
    if (switchedOff()) {
        return RESULT_OK;
    }
    const int w = width();
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* y = mix_->outputLine(o, 1);
        int32_t* wide = ownLine(0, o);
        int32_t* narrow = ownLine(1, o);
        if (y == nullptr || wide == nullptr || narrow == nullptr) {
            return RESULT_MISSING;
        }
        hapcDetailLine(y, wide, narrow, w);
    }
    // Coring overwrites the detail, so each line passes here once. A missing map ends the call
    // with earlier lines already cored and later ones still raw.
    for (int port = 0; port < 2; ++port) {
        const CoringTable& table = coring_[port];
        for (int32_t o = firstOffset; o <= lastOffset; ++o) {
            int32_t* line = ownLine(port, o);
            const int32_t* map = levels_->outputLine(o, 1);
            if (map == nullptr) {
                return RESULT_MISSING;
            }
            coreLine(line, map, line, w, table.entries(), table.strength(), 4);
        }
    }
    return RESULT_OK;
}

}  // namespace rawmill
