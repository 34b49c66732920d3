// RApcStage: a band of mixed detail from three low-passed versions of the green plane.
#pragma once

#include <cstdint>

#include "pipeline/component.h"
#include "pipeline/develop_state.h"
#include "stages/aperture_tables.h"

namespace rawmill {

// The line steps below run in vector form for the running CPU; each has its plain form, named
// ...Reference, as the reference for the fast form.

// Vertical low-pass forms: 2 (five taps, also step 1), 1 and 0 (seven taps). False for another
// form (nothing written).
bool rapcVerticalLine(SevenLines h, int32_t form, int32_t* out, int width) noexcept;
bool rapcVerticalLineReference(SevenLines h, int32_t form, int32_t* out, int width) noexcept;

// Horizontal low-pass forms 0, 2 and 3 over `v`, into `out` (not `v`). Form 2 with `scaleEdges`
// multiplies columns 0, 1, W-2 and W-1 by 4. False for another form (nothing written). The inner
// columns in vector form.
bool rapcHorizontalLine(const int32_t* v, int32_t form, bool scaleEdges, int32_t* out,
                        int width) noexcept;
bool rapcHorizontalLineReference(const int32_t* v, int32_t form, bool scaleEdges, int32_t* out,
                                 int width) noexcept;

// The vector part of rapcHorizontalLine: columns 1..width-2 of form 0, 2..width-3 of forms 2
// and 3; nothing for another form.
void rapcHorizontalInterior(const int32_t* v, int32_t form, int32_t* out, int width) noexcept;

// Port 2: (H(+1) + 2 H(0) + H(-1)) * 4.
void rapcCentreLine(SevenLines h, int32_t* out, int width) noexcept;
void rapcCentreLineReference(SevenLines h, int32_t* out, int width) noexcept;

// port0 = (8 port2 - (8 - s) port0 - s port1) / 8.
void rapcMixLine(const int32_t* port1, const int32_t* port2, int32_t mix, int32_t* port0,
                 int width) noexcept;
void rapcMixLineReference(const int32_t* port1, const int32_t* port2, int32_t mix, int32_t* port0,
                          int width) noexcept;

// "R-APC Procs": port 0 the cored band detail; ports 1 and 2 the other two low-passed planes.
class RApcStage final : public ApertureStage {
  public:
    RApcStage(const char* name, int32_t width, int32_t height, const DevelopState& state);

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    Component* green_ = nullptr;
    Component* levels_ = nullptr;
    int32_t form0_ = 0;
    int32_t vertical1_ = 0;
    int32_t form1_ = 0;
    int32_t mix_ = 0;
    CoringTable coring_;
};

}  // namespace rawmill
