// BCApcStage: the per-pixel threshold map of the aperture coring, from the luminance and the
// local detail.
#pragma once

#include <cstdint>

#include "pipeline/component.h"
#include "pipeline/develop_state.h"
#include "stages/aperture_tables.h"

namespace rawmill {

// Step 1: vertical detail ((2 H0 - H-2 - H+2) 2 + H+1 + H-1 - H-3 - H+3) >> 3, in vector form
// for the running CPU.
void bcapcVerticalLine(SevenLines h, int32_t* out, int width) noexcept;

// The plain form of bcapcVerticalLine; the reference for the fast form.
void bcapcVerticalLineReference(SevenLines h, int32_t* out, int width) noexcept;

// Step 2: horizontal detail of the vertical detail `p` into `out` (not `p`); the inner columns
// in vector form for the running CPU.
void bcapcHorizontalLine(const int32_t* p, int32_t* out, int width) noexcept;

// The plain form of bcapcHorizontalLine; the reference for the fast form.
void bcapcHorizontalLineReference(const int32_t* p, int32_t* out, int width) noexcept;

// The vector part of bcapcHorizontalLine: columns 2..width-3 only.
void bcapcHorizontalInterior(const int32_t* p, int32_t* out, int width) noexcept;

// Limits of the threshold reduction: K0 level limit, K1 detail factor, K2 reduction factor.
struct ThresholdLimits {
    int32_t levelLimit;
    int32_t detailFactor;
    int32_t reduction;
};

// Step 3: threshold map from the luminance `luma` (level index luma >> 6, limited to the table)
// and the local mean of the detail `detail`; the inner columns in vector form for the running
// CPU.
void bcapcThresholdLine(const int32_t* luma, const int32_t* detail, const int16_t* levelTable,
                        const ThresholdLimits& limits, int32_t* out, int width) noexcept;

// The plain form of bcapcThresholdLine; the reference for the fast form.
void bcapcThresholdLineReference(const int32_t* luma, const int32_t* detail,
                                 const int16_t* levelTable, const ThresholdLimits& limits,
                                 int32_t* out, int width) noexcept;

// The vector part of bcapcThresholdLine: columns 1..width-3 only.
void bcapcThresholdInterior(const int32_t* luma, const int32_t* detail, const int16_t* levelTable,
                            const ThresholdLimits& limits, int32_t* out, int width) noexcept;

// "BC-APC Procs": port 0 horizontal detail, port 1 the threshold map.
class BCApcStage final : public ApertureStage {
  public:
    BCApcStage(const char* name, int32_t width, int32_t height, const DevelopState& state);

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    Component* green_ = nullptr;
    Component* chroma_ = nullptr;
    BlockArray<int16_t> apertureLevelTable_;
    ThresholdLimits limits_{};
};

}  // namespace rawmill
