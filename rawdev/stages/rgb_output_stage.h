// RgbOutputStage: the last stage. Converts luminance and colour differences into clipped R, G, B
// samples and hands the output window's columns to the destination stream.
#pragma once

#include <cstdint>

#include "buffers/block_array.h"
#include "input/picture_properties.h"
#include "pipeline/component.h"
#include "rawmill/rawmill.h"

namespace rawmill {

// Pixel-interleaved R, G, B of one line, clipped to 0..255 (8-bit) or 0..65535 (16-bit). Inputs
// in 1/32 of an 8-bit step: Y 8191 without colour difference is full scale at both widths. In
// vector form for the running CPU.
void rgbLine8(const int32_t* y, const int32_t* cr, const int32_t* cb, int32_t* rgb,
              int width) noexcept;
void rgbLine16(const int32_t* y, const int32_t* cr, const int32_t* cb, int32_t* rgb,
               int width) noexcept;

// The plain forms, one pixel at a time; the references for the fast forms.
void rgbLine8Reference(const int32_t* y, const int32_t* cr, const int32_t* cb, int32_t* rgb,
                       int width) noexcept;
void rgbLine16Reference(const int32_t* y, const int32_t* cr, const int32_t* cb, int32_t* rgb,
                        int width) noexcept;

// Packs `count` clipped samples as bytes (sample width 1) or 16-bit words least significant byte
// first (sample width 2).
void packSamples(const int32_t* samples, int count, int32_t sampleWidth, uint8_t* out) noexcept;

// "LastStage - RGB出力回路": finds its luminance (kind 29) and colour (kind 15) inputs by kind in
// slots 0 and 1; its lines hold 3 samples per pixel.
class RgbOutputStage final : public Component {
  public:
    RgbOutputStage(const char* name, int32_t width, int32_t height, int32_t sampleWidth,
                   const PictureGeometry& geometry);
    ~RgbOutputStage() override = default;

    [[nodiscard]] int32_t process(int32_t firstOffset, int32_t lastOffset) override;

    // Writes the window's columns of the line at currentLine to `destination`; RESULT_OK to go on,
    // or the result that ends the run.
    [[nodiscard]] int32_t deliverRow(StreamInterface* destination);

  protected:
    [[nodiscard]] int32_t start() override;

  private:
    const PictureGeometry& geometry_;
    int32_t pixels_;  // picture width W
    Component* colour_ = nullptr;
    Component* luma_ = nullptr;
    BlockArray<uint8_t> rowBuffer_;  // packed samples of one delivered row
};

}  // namespace rawmill
