/*
 * Moves single lines of 16-bit samples between a stream and one reusable buffer; `open` has to
 * succeed first, because it allocates that buffer and opens the stream.
 */
#include "input/plane_lines.h"

#include <algorithm>
#include <cstring>

namespace rawmill {

PlaneLines::PlaneLines(StreamInterface* plane, uint32_t width) : plane_(plane), width_(width) {}

int32_t PlaneLines::open() {
    if (!stream::provides(plane_, stream::kOpen | stream::kClose | stream::kSeek | stream::kRead |
                                      stream::kWrite)) {
        return RESULT_MISSING;
    }
    // Asking for at least 2 bytes keeps a zero width from requesting an empty block.
    line_.reset(static_cast<uint16_t*>(allocateBlock(std::max<size_t>(2 * size_t{width_}, 2))));
    if (!line_) {
        return RESULT_NO_MEMORY;
    }
    return opened_.open(plane_, OPEN_UPDATE);
}

int32_t PlaneLines::transfer(uint32_t y, bool writing, uint32_t& count) {
    if (const int32_t r = stream::seekTo(plane_, 2 * uint64_t{y} * width_); r != RESULT_OK) {
        return r;
    }
    return writing ? stream::write(plane_, line_.get(), 2 * width_, count)
                   : stream::read(plane_, line_.get(), 2 * width_, count);
}

int32_t PlaneLines::read(uint32_t y) {
    uint32_t count = 0;
    const int32_t result = transfer(y, false, count);
    // The buffer is reused, so without the zeros a short read would leave samples of an earlier
    // line in the tail.
    if (result == 0 && count < 2 * width_) {
        std::memset(reinterpret_cast<uint8_t*>(line_.get()) + count, 0, 2 * width_ - count);
    }
    return result;
}

int32_t PlaneLines::write(uint32_t y) {
    uint32_t count = 0;
    return transfer(y, true, count);
}

// The product is formed in 64 bits because 65535 by 65535 samples take about 8.6 billion bytes.
bool planeFitsStreamOffsets(const PlaneGeometry& geometry) {
    return 2 * uint64_t{geometry.sensorWidth()} * geometry.sensorHeight() <= INT32_MAX;
}

}  // namespace rawmill
