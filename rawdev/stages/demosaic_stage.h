#pragma once

// Shared shell of the two stages that interpolate colour from the white-balanced plane and the
// VHDiff measure: both find those inputs by kind, need an even line width of at least 4 for
// their pair loops, and run horizontal passes in place through one scratch line.

#include <cstdint>
#include <cstring>

#include "buffers/block_array.h"
#include "pipeline/component.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"

namespace rawmill {

// A horizontal pass: `out` from `orig`, the line as it was before the pass.
using LineKernel = void (*)(const int32_t* orig, int32_t width, int32_t* out);

class DemosaicStage : public Component {
  protected:
    using Component::Component;

    // Finds the white balance and VHDiff inputs and makes the scratch line: RESULT_MISSING when
    // an input is missing, RESULT_BAD_PARAMETER for an odd width or one below 4,
    // RESULT_NO_MEMORY without memory.
    int32_t start() override {
        balance_ = findInput(kind::kWhiteBalance);
        vhDiff_ = findInput(kind::kVHDiff);
        if (balance_ == nullptr || vhDiff_ == nullptr) {
            return RESULT_MISSING;
        }
        if (width() < 4 || (width() & 1) != 0) {
            return RESULT_BAD_PARAMETER;
        }
        scratch_ = allocateBlockArray<int32_t>(static_cast<size_t>(width()));
        return scratch_ ? RESULT_OK : RESULT_NO_MEMORY;
    }

    Component* balance() const { return balance_; }
    Component* vhDiff() const { return vhDiff_; }

    // Runs `kernel` over `plane` in place.
    void horizontalPass(int32_t* plane, LineKernel kernel) {
        std::memcpy(scratch_.get(), plane, static_cast<size_t>(width()) * sizeof(int32_t));
        kernel(scratch_.get(), width(), plane);
    }

  private:
    Component* balance_ = nullptr;
    Component* vhDiff_ = nullptr;
    BlockArray<int32_t> scratch_;  // one line: a plane before its horizontal pass
};

}  // namespace rawmill
