#pragma once
// Second vertical green estimate for the A-Filter, with its own kernel choice.

#include <cstdint>

#include "pipeline/component.h"

namespace rawmill {

class VerLpf2Stage : public Component {
  public:
    VerLpf2Stage(const char* name, int32_t width, int32_t height);
    int32_t process(int32_t firstOffset, int32_t lastOffset) override;
};

}  // namespace rawmill
