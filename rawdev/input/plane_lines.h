#pragma once

#include <cstdint>
#include <memory>

#include "buffers/block_allocator.h"
#include "buffers/host_stream.h"
#include "input/plane_geometry.h"
#include "rawmill/rawmill.h"

namespace rawmill {

// Line access to a decoded plane through its stream functions, for the steps that rewrite the
// plane in place. Opens the plane on construction and closes it on destruction.
class PlaneLines {
  public:
    PlaneLines(StreamInterface* plane, uint32_t width);
    PlaneLines(const PlaneLines&) = delete;
    PlaneLines& operator=(const PlaneLines&) = delete;

    // 0, the plane's open result, or 3 when the line buffer cannot be allocated.
    [[nodiscard]] int32_t open();

    // The line buffer: `width` samples.
    uint16_t* line() { return line_.get(); }

    // Reads line y into the buffer (a short read leaves zeros), or writes the buffer to line y.
    [[nodiscard]] int32_t read(uint32_t y);
    [[nodiscard]] int32_t write(uint32_t y);

  private:
    struct Release {
        void operator()(uint16_t* block) const { releaseBlock(block); }
    };

    // Seeks to line y and reads or writes the buffer; `count` receives the bytes moved.
    [[nodiscard]] int32_t transfer(uint32_t y, bool writing, uint32_t& count);

    StreamInterface* plane_;
    uint32_t width_;
    std::unique_ptr<uint16_t, Release> line_;
    OpenedStream opened_;
};

// Whether the plane's byte positions fit the stream interface's signed 32-bit seek offsets.
bool planeFitsStreamOffsets(const PlaneGeometry& geometry);

}  // namespace rawmill
