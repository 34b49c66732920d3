/*
 * Converts lines of luminance and colour differences into interleaved, clipped RGB and writes the
 * selected columns of the current line to a stream. start() identifies the two inputs and
 * allocates the row buffer, process() fills the stage's own lines with 32-bit samples, and
 * deliverRow() packs those into bytes just before writing. The sample width of 1 or 2 bytes
 * selects the formula, the clipping range and the packing, so it must not change between these
 * calls.
 */
#include "stages/rgb_output_stage.h"

#include <algorithm>

#include "buffers/host_stream.h"
#include "pipeline/stage_kinds.h"
#include "stages/aperture_tables.h"

namespace rawmill {

void rgbLine8Reference(const int32_t* y, const int32_t* cr, const int32_t* cb, int32_t* rgb,
                       int width) noexcept {
    for (int x = 0; x < width; ++x) {
        // 16384 is half the divisor, so positive values round to nearest: y = 4096 gives 4210688 /
        // 32768 = 128. With cr = 1000 and cb = 0, red becomes 172, green 106 and blue 128.
        const int32_t luma = wrapAdd(wrapMul(1024, y[x]), 16384);
        const int32_t r = wrapAdd(luma, wrapMul(1436, cr[x])) / 32768;
        const int32_t g = wrapSub(wrapSub(luma, wrapMul(731, cr[x])), wrapMul(352, cb[x])) / 32768;
        const int32_t b = wrapSub(wrapAdd(luma, wrapMul(1814, cb[x])), cr[x]) / 32768;
        rgb[3 * x] = clampInt(r, 0, 255);
        rgb[3 * x + 1] = clampInt(g, 0, 255);
        rgb[3 * x + 2] = clampInt(b, 0, 255);
    }
}

void rgbLine16Reference(const int32_t* y, const int32_t* cr, const int32_t* cb, int32_t* rgb,
                        int width) noexcept {
    for (int x = 0; x < width; ++x) {
        // The divisor is 128 here, so one step of y is worth 8. y = 0 gives 0 + 7 = 7, and y =
        // 8191 gives 65528 + 7 = 65535, exactly full scale.
        const int32_t luma = wrapAdd(wrapMul(1024, y[x]), 124);
        const int32_t r = wrapAdd(luma, wrapMul(1436, cr[x])) / 128 + 7;
        const int32_t g =
            wrapSub(wrapSub(luma, wrapMul(731, cr[x])), wrapMul(352, cb[x])) / 128 + 7;
        const int32_t b = wrapSub(wrapAdd(luma, wrapMul(1814, cb[x])), cr[x]) / 128 + 7;
        rgb[3 * x] = clampInt(r, 0, 65535);
        rgb[3 * x + 1] = clampInt(g, 0, 65535);
        rgb[3 * x + 2] = clampInt(b, 0, 65535);
    }
}

void packSamples(const int32_t* samples, int count, int32_t sampleWidth, uint8_t* out) noexcept {
    if (sampleWidth == 1) {
        for (int i = 0; i < count; ++i) {
            out[i] = static_cast<uint8_t>(samples[i]);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            // Writing the bytes one by one fixes their order whatever the host uses: 0x1234
            // becomes 0x34, 0x12.
            out[2 * i] = static_cast<uint8_t>(samples[i]);
            out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint32_t>(samples[i]) >> 8);
        }
    }
}

// A line holds 3 * width samples, so pixels_ keeps the width in pixels. The geometry is held by
// reference and must outlive the stage.
RgbOutputStage::RgbOutputStage(const char* name, int32_t width, int32_t /*height*/,
                               int32_t sampleWidth, const PictureGeometry& geometry)
    : Component(name, 1, 3 * width, sampleWidth, 1), geometry_(geometry), pixels_(width) {
    setKind(kind::kRgbOutput);
}

int32_t RgbOutputStage::start() {
    // The two inputs may come in either order. Two of the same kind leave the other pointer null
    // and end in RESULT_MISSING, as an empty slot does.
    for (int slot = 0; slot < 2; ++slot) {
        Component* source = input(slot);
        if (source == nullptr) {
            continue;
        }
        if (source->kind() == kind::kColorSystem) {
            colour_ = source;
        } else if (source->kind() == kind::kYMain) {
            luma_ = source;
        } else {
            return RESULT_BAD_PARAMETER;
        }
    }
    if (colour_ == nullptr || luma_ == nullptr) {
        return RESULT_MISSING;
    }
    const int32_t sampleWidth = sampleSize();
    if (sampleWidth != 1 && sampleWidth != 2) {
        return RESULT_BAD_MODE;
    }
    // One delivered row at most: every pixel of the line in the widest samples.
    rowBuffer_ = allocateBlockArray<uint8_t>(static_cast<size_t>(std::max(pixels_, 1)) * 3 * 2);
    return rowBuffer_ ? RESULT_OK : RESULT_NO_MEMORY;
}

int32_t RgbOutputStage::process(int32_t firstOffset, int32_t lastOffset) {
    const int32_t sampleWidth = sampleSize();
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* y = luma_->outputLine(o, 0);
        const int32_t* cr = colour_->outputLine(o, 1);
        const int32_t* cb = colour_->outputLine(o, 2);
        int32_t* rgb = ownLine(0, o);
        if (y == nullptr || cr == nullptr || cb == nullptr || rgb == nullptr) {
            return RESULT_MISSING;
        }
        if (sampleWidth == 1) {
            rgbLine8(y, cr, cb, rgb, pixels_);
        } else {
            rgbLine16(y, cr, cb, rgb, pixels_);
        }
    }
    return RESULT_OK;
}

int32_t RgbOutputStage::deliverRow(StreamInterface* destination) {
    const int32_t sampleWidth = sampleSize();
    if (sampleWidth != 1 && sampleWidth != 2) {
        return RESULT_BAD_PARAMETER;
    }
    const int32_t first = geometry_.firstColumn();
    const int32_t last = geometry_.lastColumn();
    // A window outside the line would read past it.
    if (first > last || last >= pixels_) {
        return RESULT_BAD_PARAMETER;
    }
    if (!stream::provides(destination, stream::kWrite)) {
        return RESULT_MISSING;
    }
    const int32_t* line = ownLine(0, 0);
    if (line == nullptr) {
        return RESULT_MISSING;
    }
    // Both window columns are included: columns 10 to 19 give 30 samples starting at line[30],
    // which is 60 bytes at sample width 2.
    const int32_t samples = (last - first + 1) * 3;
    // The buffer exists only after a successful start().
    if (!rowBuffer_) {
        return RESULT_NOT_PRIMED;
    }
    packSamples(line + 3 * first, samples, sampleWidth, rowBuffer_.get());
    return stream::writeAll(destination, rowBuffer_.get(),
                            static_cast<uint32_t>(samples * sampleWidth));
}

}  // namespace rawmill
