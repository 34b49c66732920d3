#pragma once

// First processing stage: per colour-filter position gains, an optional exposure table, a
// pedestal of 128 and a 12-bit ceiling. Its output is the colour-filter plane every later stage
// works from.

#include <cstdint>

#include "buffers/block_array.h"
#include "pipeline/component.h"
#include "pipeline/develop_state.h"
#include "pipeline/wrapping_arith.h"

namespace rawmill {

inline constexpr int32_t kExposureTableSize = 4096;
inline constexpr int32_t kMaxExposureShift = 20;  // tenths of a stop, either way

// table[i] = i * 2^(shift / 10) truncated toward zero, for i = 0..4095.
void buildExposureTable(int32_t shift, int32_t* table);

// One white-balanced sample: v * gain / 1024 + 128, at most 4095 (no lower limit). The product
// wraps like the 32-bit multiplication it stands for.
inline int32_t whiteBalanceSample(int32_t value, int32_t gain) {
    const int32_t balanced = wrapMul(value, gain) / 1024 + 128;
    return balanced > 4095 ? 4095 : balanced;
}

// One line: even columns use `gainEven`, odd columns `gainOdd`. With a table, each sample is
// first mapped through it (the index limited to 0..4095). In vector form for the running CPU; the
// ...Reference form is the plain one, one column at a time, and gives the same bits.
void whiteBalanceLine(const int32_t* source, int32_t width, int32_t gainEven, int32_t gainOdd,
                      const int32_t* exposureTable, int32_t* out);
void whiteBalanceLineReference(const int32_t* source, int32_t width, int32_t gainEven,
                               int32_t gainOdd, const int32_t* exposureTable, int32_t* out);

class WhiteBalanceStage final : public Component {
  public:
    WhiteBalanceStage(const char* name, int32_t width, int32_t height, const DevelopState& state);
    ~WhiteBalanceStage() override;

    // Shift in tenths of a stop: RESULT_BAD_PARAMETER outside -20..20, 0 keeps the current table,
    // RESULT_NO_MEMORY when the table cannot be allocated (the stage is then without exposure
    // shift).
    [[nodiscard]] int32_t setExposureShift(int32_t shift);

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

    const int32_t* exposureTable() const { return exposureTable_.get(); }

  protected:
    // Reads the gains from the development state: RESULT_BAD_PARAMETER without gains,
    // RESULT_MISSING without the source.
    [[nodiscard]] int32_t start() override;

  private:
    const DevelopState& state_;  // of the development this stage belongs to
    int32_t gains_[4] = {};
    BlockArray<int32_t> exposureTable_;  // null: no exposure shift
};

}  // namespace rawmill
