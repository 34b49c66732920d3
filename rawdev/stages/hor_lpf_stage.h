#pragma once
// Horizontal smoothing of the vertical green estimate: the smooth luminance of the A-Filter
// and of the chroma suppression.

#include <array>
#include <cstdint>
#include <span>

#include "pipeline/component.h"

namespace rawmill {

inline constexpr int32_t kMaxHorizontalTaps = 9;

// Symmetric tap row, leftmost first. Columns within (taps - 1) / 2 of either end get the row's
// gain (tap sum / divisor) times the input. `divisor` must not be 0.
void horizontalLowPassLine(const int32_t* in, int32_t* out, int32_t width,
                           std::span<const int32_t> taps, int32_t divisor);

class HorLpfStage : public Component {
  public:
    // `tapCount` 3, 5, 7 or 9; any other count makes the prime return RESULT_BAD_TUNING.
    HorLpfStage(const char* name, int32_t tapCount, int32_t width, int32_t height,
                int32_t outputCount);

    // Replaces the default taps: `tapCount` taps from `taps` (leftmost first) and `divisor`.
    // RESULT_OK, or RESULT_BAD_PARAMETER when fewer than `tapCount` taps are given (nothing changes
    // then).
    [[nodiscard]] int32_t setTaps(std::span<const int32_t> taps, int32_t divisor);

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

    int32_t tapCount() const { return tapCount_; }

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    Component* source_ = nullptr;
    std::span<const int32_t> activeTaps_;
    int32_t activeDivisor_ = 0;
    int32_t tapCount_;
    int32_t divisor_ = 0;
    uint16_t customTaps_ = 0;
    std::array<int32_t, kMaxHorizontalTaps> taps_{};
};

}  // namespace rawmill
