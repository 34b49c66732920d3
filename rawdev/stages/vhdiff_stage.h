#pragma once

// Measures, at every pixel of the colour-filter plane, how much stronger the vertical variation
// is than the horizontal one (same-colour neighbours two apart, other-colour neighbours one
// apart). Positive: stronger vertical variation.

#include <cstdint>

#include "pipeline/component.h"

namespace rawmill {

// rows[0..4] are the lines at -2..+2 around the output line. Columns 0, 1, width-2 and width-1
// are 0. In vector form for the running CPU; the ...Reference form is the plain one, one column at
// a time, and gives the same bits.
void vhDiffLine(const int32_t* const rows[5], int32_t width, int32_t* out);
void vhDiffLineReference(const int32_t* const rows[5], int32_t width, int32_t* out);

class VHDiffStage final : public Component {
  public:
    VHDiffStage(const char* name, int32_t width, int32_t height);

    // Reads the white-balanced plane from input slot 0.
    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;
};

}  // namespace rawmill
