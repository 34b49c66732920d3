// VApcStage: vertical aperture correction from the green plane of the notch filter.
#pragma once

#include <cstdint>

#include "pipeline/component.h"
#include "pipeline/develop_state.h"
#include "stages/aperture_tables.h"

namespace rawmill {

// Vertical detail of form 0 (short) or 5 (long); any other form gives a zero line. In vector form
// for the running CPU.
void vapcVerticalLine(SevenLines h, int32_t form, int32_t* out, int width) noexcept;

// The plain form of vapcVerticalLine; the reference for the fast form.
void vapcVerticalLineReference(SevenLines h, int32_t form, int32_t* out, int width) noexcept;

// (v[x-1] + 2 v[x] + v[x+1]) / 2 over columns 2..W-3 when W > 4; other columns are copied. The
// inner columns in vector form for the running CPU.
void vapcSmoothLine(const int32_t* v, int32_t* out, int width) noexcept;

// The plain form of vapcSmoothLine; the reference for the fast form.
void vapcSmoothLineReference(const int32_t* v, int32_t* out, int width) noexcept;

// The vector part of vapcSmoothLine: columns 2..width-3 only.
void vapcSmoothInterior(const int32_t* v, int32_t* out, int width) noexcept;

// "V-APC Procs": one cored vertical detail signal.
class VApcStage final : public ApertureStage {
  public:
    VApcStage(const char* name, int32_t width, int32_t height, const DevelopState& state);

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    Component* green_ = nullptr;
    Component* levels_ = nullptr;
    int32_t form_ = 0;
    CoringTable coring_;
};

}  // namespace rawmill
