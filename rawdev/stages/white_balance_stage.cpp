/*
 * Applies an optional exposure mapping and then a gain per colour-filter position to each sensor
 * line. setExposureShift() prepares the table, start() copies the four gains, and process() picks
 * two of them by line parity and lets the column parity choose between the pair. Gains must have
 * been loaded by start() before lines are processed.
 */
#include "stages/white_balance_stage.h"

#include <algorithm>
#include <cmath>

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

namespace rawmill {

void buildExposureTable(int32_t shift, int32_t* table) {
    const double factor = std::pow(2.0, shift * 0.1);
    for (int32_t i = 0; i < kExposureTableSize; ++i) {
        // A shift of 10 doubles, so entry 4095 becomes 8190; the 12-bit ceiling is applied only
        // after the gain.
        table[i] = static_cast<int32_t>(factor * i);  // at most 4 * 4095: always in range
    }
}

void whiteBalanceLineReference(const int32_t* source, int32_t width, int32_t gainEven,
                               int32_t gainOdd, const int32_t* exposureTable, int32_t* out) {
    for (int32_t x = 0; x < width; ++x) {
        int32_t value = source[x];
        if (exposureTable != nullptr) {
            // The limit keeps samples below 0 or above 4095 from indexing outside the table.
            // Without a table the sample goes on unlimited.
            value = exposureTable[std::clamp(value, 0, kExposureTableSize - 1)];
        }
        // A gain of 1024 is unity: 1000 becomes 1128 with the pedestal.
        out[x] = whiteBalanceSample(value, (x & 1) != 0 ? gainOdd : gainEven);
    }
}

WhiteBalanceStage::WhiteBalanceStage(const char* name, int32_t width, int32_t /*height*/,
                                     const DevelopState& state)
    : Component(name, 1, width, 4, 1), state_(state) {
    setKind(kind::kWhiteBalance);
}

WhiteBalanceStage::~WhiteBalanceStage() = default;

int32_t WhiteBalanceStage::setExposureShift(int32_t shift) {
    if (shift > kMaxExposureShift || shift < -kMaxExposureShift) {
        return RESULT_BAD_PARAMETER;
    }
    if (shift == 0) {
        return RESULT_OK;
    }
    // Released first, so that a failed allocation leaves a null table, which the line routine
    // takes as no mapping.
    exposureTable_.reset();
    exposureTable_ = allocateBlockArray<int32_t>(kExposureTableSize);
    if (exposureTable_ == nullptr) {
        return RESULT_NO_MEMORY;
    }
    buildExposureTable(shift, exposureTable_.get());
    return RESULT_OK;
}

int32_t WhiteBalanceStage::start() {
    const DevelopState& state = state_;
    if (state.gainsValid == 0) {
        return RESULT_BAD_PARAMETER;
    }
    const Component* source = input(0);
    if (source == nullptr || source->kind() != kind::kSourceStreamReader) {
        return RESULT_MISSING;
    }
    // Copied out: the packed record may hold them on 2-byte boundaries.
    for (int i = 0; i < 4; ++i) {
        gains_[i] = state.whiteBalanceGains[i];
    }
    return RESULT_OK;
}

int32_t WhiteBalanceStage::process(int32_t firstOffset, int32_t lastOffset) {
    const int32_t* gains = gains_;
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* line = inputLine(0, o, 0);
        int32_t* out = ownLine(0, o);
        if (line == nullptr || out == nullptr) {
            return RESULT_MISSING;
        }
        // Two's complement: line -1 is odd, as sensor parity wants.
        const bool oddRow = ((currentLine() + o) & 1) != 0;
        const int32_t gainEven = oddRow ? gains[2] : gains[0];
        const int32_t gainOdd = oddRow ? gains[3] : gains[1];
        whiteBalanceLine(line, width(), gainEven, gainOdd, exposureTable_.get(), out);
    }
    return RESULT_OK;
}

}  // namespace rawmill
