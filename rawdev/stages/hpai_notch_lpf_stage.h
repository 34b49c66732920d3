#pragma once
// Horizontal green estimate for the aperture correction, at twice the input level.

#include <cstdint>

#include "pipeline/component.h"

namespace rawmill {

// Green sites (absoluteLine + column odd) double their sample; the others take the sum of their
// two neighbours, a missing one replaced by its partner.
void notchGreenLine(const int32_t* in, int32_t* out, int32_t width, int32_t absoluteLine);

class HPaiNotchLpfStage : public Component {
  public:
    HPaiNotchLpfStage(const char* name, int32_t width, int32_t height);
    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    Component* source_ = nullptr;
};

}  // namespace rawmill
