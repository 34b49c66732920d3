/*
 * Fills the plane in two passes that share one line buffer: whole lines are copied into the top
 * and bottom borders, then the columns beside the window are filled within each line. The second
 * pass covers the copied lines too, which is how the corners get their values.
 */
#include "input/border_fill.h"

#include <algorithm>

#include "input/plane_lines.h"

namespace rawmill {

namespace {

// Mirror source of `index` about `axis`, held inside 0..size - 1.
uint32_t mirrored(int64_t axis, int64_t index, uint32_t size) {
    // Signed 64-bit arithmetic lets a source before 0 go negative and be clamped. `size` must be
    // at least 1, which the loops' bounds ensure.
    return static_cast<uint32_t>(std::clamp<int64_t>(2 * axis - index, 0, int64_t{size} - 1));
}

int32_t copyLine(PlaneLines& lines, uint32_t from, uint32_t to) {
    if (int32_t r = lines.read(from); r != RESULT_OK) {
        return r;
    }
    return lines.write(to);
}

}  // namespace

void mirrorLineSides(uint16_t* line, uint32_t width, uint32_t left, uint32_t right) {
    for (uint32_t x = 0; x < std::min(left, width); ++x) {
        // With left = 4, column 1 takes column 7 and column 3 takes column 5.
        line[x] = line[mirrored(left, x, width)];
    }
    for (uint32_t x = right; x < width; ++x) {
        line[x] = line[mirrored(right, x, width)];
    }
}

int32_t fillBorders(const PlaneGeometry& geometry, const PictureProperties& /*properties*/,
                    StreamInterface* plane) {
    if (!planeFitsStreamOffsets(geometry)) {
        return RESULT_IO_FAILURE;
    }
    const uint32_t width = geometry.sensorWidth();
    const uint32_t height = geometry.sensorHeight();
    const uint32_t left = geometry.windowLeft();
    const uint32_t top = geometry.windowTop();
    const uint32_t right = left + geometry.windowWidth();
    const uint32_t bottom = top + geometry.windowHeight();

    PlaneLines lines(plane, width);
    if (int32_t r = lines.open(); r != RESULT_OK) {
        return r;
    }
    for (uint32_t y = 0; y < std::min(top, height); ++y) {
        if (int32_t r = copyLine(lines, mirrored(top, y, height), y); r != RESULT_OK) {
            return r;
        }
    }
    // Line `bottom` is its own mirror and is rewritten unchanged; bottom + 1 takes bottom - 1.
    for (uint32_t y = bottom; y < height; ++y) {
        if (int32_t r = copyLine(lines, mirrored(bottom, y, height), y); r != RESULT_OK) {
            return r;
        }
    }
    if (left == 0 && right >= width) {
        return RESULT_OK;  // no side border: every line would be written back unchanged
    }
    for (uint32_t y = 0; y < height; ++y) {
        if (int32_t r = lines.read(y); r != RESULT_OK) {
            return r;
        }
        mirrorLineSides(lines.line(), width, left, right);
        if (int32_t r = lines.write(y); r != RESULT_OK) {
            return r;
        }
    }
    return RESULT_OK;
}

}  // namespace rawmill
