#pragma once
// Vertical green estimate for the A-Filter: a seven-line low-pass that reads green samples of
// the same column, at four times the input level.

#include <cstdint>

#include "pipeline/component.h"
#include "pipeline/develop_state.h"

namespace rawmill {

// Taps (d0, d1, d2, d3, d2, d1, d0) for line offsets -3..+3.
struct VerticalKernel {
    int32_t d0;
    int32_t d1;
    int32_t d2;
    int32_t d3;
};

// Kernel of a filter code, or null for a code outside the table.
const VerticalKernel* verticalKernel(int32_t code);

// `lines` are the input lines at offsets -3..+3; `absoluteLine` is the picture line of the
// output, whose parity with the column tells green sites (odd sum) from the others.
void verticalGreenLine(const VerticalKernel& k, const int32_t* const lines[7], int32_t* out,
                       int32_t width, int32_t absoluteLine);
// The plain form of verticalGreenLine (which runs in vector form for the running CPU); the
// reference for the fast form.
void verticalGreenLineReference(const VerticalKernel& k, const int32_t* const lines[7],
                                int32_t* out, int32_t width, int32_t absoluteLine);

// The two vertical stages differ only in kind, name and the filter word that picks the kernel.
class VerticalGreenStage : public Component {
  public:
    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

  protected:
    VerticalGreenStage(const char* name, int32_t width, int32_t kind, int filterWord,
                       const DevelopState& state);
    [[nodiscard]] int32_t start() override;

    const DevelopState& state_;  // of the development this stage belongs to

  private:
    int filterWord_;  // index into filterParams
    const VerticalKernel* kernel_ = nullptr;
    Component* source_ = nullptr;
};

class VerLpfStage : public VerticalGreenStage {
  public:
    VerLpfStage(const char* name, int32_t width, int32_t height, const DevelopState& state);
};

}  // namespace rawmill
