/*
 * Lowers a sensor plane in place through one line buffer: each line is read, reduced and written
 * back before the next. An error ends the loop at once, and the lines already written stay
 * reduced.
 */
#include "input/black_level.h"

#include "input/plane_lines.h"

namespace rawmill {

void subtractBlackLine(uint16_t* line, uint32_t width, uint16_t evenColumnLevel,
                       uint16_t oddColumnLevel) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint16_t level = (x & 1) != 0 ? oddColumnLevel : evenColumnLevel;
        const uint16_t sample = line[x];
        // Compared first, because 60 less 64 would wrap to 65532 in 16 bits.
        line[x] = sample > level ? static_cast<uint16_t>(sample - level) : uint16_t{0};
    }
}

int32_t subtractBlack(const PlaneGeometry& geometry, const PictureProperties& /*properties*/,
                      StreamInterface* plane, const uint16_t blackLevels[4]) {
    if (!planeFitsStreamOffsets(geometry)) {
        return RESULT_IO_FAILURE;
    }
    const uint32_t width = geometry.sensorWidth();
    PlaneLines lines(plane, width);
    if (int32_t r = lines.open(); r != RESULT_OK) {
        return r;
    }
    for (uint32_t y = 0; y < geometry.sensorHeight(); ++y) {
        if (int32_t r = lines.read(y); r != RESULT_OK) {
            return r;
        }
        const int p = 2 * static_cast<int>(y & 1);
        subtractBlackLine(lines.line(), width, blackLevels[p], blackLevels[p + 1]);
        if (int32_t r = lines.write(y); r != RESULT_OK) {
            return r;
        }
    }
    return RESULT_OK;
}

}  // namespace rawmill
