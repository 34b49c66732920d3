#pragma once
// Horizontal green estimate for the A-Filter, at twice the input level.

#include <cstdint>

#include "pipeline/component.h"
#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"

namespace rawmill {

struct HorizontalKernel {
    int32_t k0;  // green sites: weight of the samples two columns away
    int32_t k1;  // other sites: weight of the two neighbours
    int32_t k2;  // green sites: weight of the sample itself
};

// Kernel of a filter code, or null for a code outside the table.
const HorizontalKernel* horizontalKernel(int32_t code);

// Column of the neighbour at x + d; one outside the line is replaced by its partner at x - d
// (and, on lines too short for that, by the nearest column).
inline int32_t mirroredColumn(int32_t x, int32_t d, int32_t width) {
    int32_t c = x + d;
    if (c < 0 || c >= width) {
        c = x - d;
    }
    return c < 0 ? 0 : (c >= width ? width - 1 : c);
}

// The white-balanced plane in slot 0 of `stage`, the only input the two green estimates accept;
// null when slot 0 holds anything else. Looked up once, at start.
inline Component* balancedSource(const Component& stage) {
    Component* source = stage.input(0);
    return source != nullptr && source->kind() == kind::kWhiteBalance ? source : nullptr;
}

// Runs `line(in, out, absoluteLine)` for every offset of `stage`, reading `source` (from
// balancedSource).
template <typename LineFn>
[[nodiscard]] int32_t eachBalancedLine(Component& stage, Component& source, int32_t firstOffset,
                                       int32_t lastOffset, LineFn line) {
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* in = source.outputLine(o, 0);
        int32_t* out = stage.outputLine(o, 0);
        if (in == nullptr || out == nullptr) {
            return RESULT_MISSING;
        }
        line(in, out, stage.currentLine() + o);
    }
    return RESULT_OK;
}

// Green sites are those where absoluteLine + column is odd. In vector form for the running CPU;
// the ...Reference form is the plain one and gives the same bits.
void horizontalGreenLine(const HorizontalKernel& k, const int32_t* in, int32_t* out, int32_t width,
                         int32_t absoluteLine);
void horizontalGreenLineReference(const HorizontalKernel& k, const int32_t* in, int32_t* out,
                                  int32_t width, int32_t absoluteLine);
// The two columns at each end (all of a line narrower than 5), whose neighbours are mirrored;
// both forms share them.
void horizontalGreenEdges(const HorizontalKernel& k, const int32_t* in, int32_t* out, int32_t width,
                          int32_t absoluteLine);

class AFilterHokanLpfStage : public Component {
  public:
    AFilterHokanLpfStage(const char* name, int32_t width, int32_t height,
                         const DevelopState& state);
    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    const DevelopState& state_;  // of the development this stage belongs to
    const HorizontalKernel* kernel_ = nullptr;
    Component* source_ = nullptr;
};

}  // namespace rawmill
