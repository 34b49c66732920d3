// HApcStage: horizontal aperture correction from the detail-enhanced luminance.
#pragma once

#include <cstdint>

#include "pipeline/component.h"
#include "pipeline/develop_state.h"
#include "stages/aperture_tables.h"

namespace rawmill {

// Port 0: the wide horizontal detail (columns 2..W-3, a tap outside the line takes the nearest
// sample); port 1: the narrow detail (columns 3..W-4). Other columns are 0.
// The inner columns in vector form for the running CPU.
void hapcDetailLine(const int32_t* y, int32_t* wide, int32_t* narrow, int width) noexcept;

// The plain form of hapcDetailLine; the reference for the fast form.
void hapcDetailLineReference(const int32_t* y, int32_t* wide, int32_t* narrow, int width) noexcept;

// The vector part of hapcDetailLine: columns 3..width-4 of both ports only.
void hapcDetailInterior(const int32_t* y, int32_t* wide, int32_t* narrow, int width) noexcept;

// "H-APC Procs": two cored horizontal detail signals for the luminance.
class HApcStage final : public ApertureStage {
  public:
    HApcStage(const char* name, int32_t width, int32_t height, const DevelopState& state);

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    Component* mix_ = nullptr;
    Component* levels_ = nullptr;
    CoringTable coring_[2];
};

}  // namespace rawmill
