#pragma once

// Removes isolated colour errors left by the interpolation: every value of the two
// colour-difference planes becomes the median of its 3-line by 5-column neighbourhood.

#include <cstdint>

#include "pipeline/component.h"

namespace rawmill {

// One output line: columns 2..width-3 get the median (8th smallest) of the fifteen values
// above/centre/below[x-2..x+2]; columns 0, 1, width-2 and width-1 (every column below width 5)
// copy the centre line. Exact; sorted column triples are shared between neighbouring windows,
// in vector form for the running CPU.
void median15(const int32_t* above, const int32_t* centre, const int32_t* below, int32_t width,
              int32_t* out);

// The plain form: a full selection per window. Slower; kept as the reference for median15.
void median15Reference(const int32_t* above, const int32_t* centre, const int32_t* below,
                       int32_t width, int32_t* out);

class MedianCrCbStage final : public Component {
  public:
    // `enabled` 1 filters; any other value makes the stage write nothing.
    MedianCrCbStage(const char* name, int32_t width, int32_t height, int16_t enabled);

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

    // The assembly clears the flag when the median is switched off.
    void setMedianEnabled(int16_t enabled) { medianEnabled_ = enabled; }

  protected:
    // RESULT_MISSING without an interpolation input, whether or not the stage is enabled.
    [[nodiscard]] int32_t start() override;

  private:
    Component* interpolation_ = nullptr;
    int16_t medianEnabled_;
};

}  // namespace rawmill
