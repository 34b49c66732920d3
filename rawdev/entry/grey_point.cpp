/*
 * Turns a 20 x 20 patch of a stored sensor plane into four white-balance gains. The measuring
 * function places the patch on the sensor, reads its lines in one call, sums the samples by
 * colour-filter position and passes the rounded averages to the gain formula. `gains` is written
 * only at the very end, so a failure leaves it as it was.
 */
#include "entry/grey_point.h"

#include <algorithm>
#include <memory>

#include "buffers/block_array.h"
#include "buffers/owned_buffer.h"

namespace rawmill {

void greyPointGainsFromAverages(const int32_t averages[4], int32_t gains[4]) {
    // Averages 500, 1000, 1000, 800 give k = 1664000 and gains 1664, 832, 832, 1040. Two 16-bit
    // averages make k at most 109050240, which fits int32_t. An average of 0 would divide by zero
    // below.
    const int32_t k = (averages[1] + averages[2]) * 832;
    for (int p = 0; p < 4; ++p) {
        const int32_t gain = k / (2 * averages[p]);
        gains[p] = (p == 0 || p == 3) ? std::min(gain, kGreyPointGainLimit) : gain;
    }
}

int32_t measureGreyPoint(StreamInterface* plane, const PlaneGeometry& geometry, int32_t x,
                         int32_t y, int32_t gains[4]) {
    const int64_t width = geometry.sensorWidth();
    const int64_t height = geometry.sensorHeight();
    if (x < 0 || y < 0 || x >= geometry.windowWidth() || y >= geometry.windowHeight()) {
        return RESULT_BAD_PARAMETER;
    }
    const int64_t left = int64_t{geometry.windowLeft()} + x;
    const int64_t top = int64_t{geometry.windowTop()} + y;
    // The patch may run past the window's right or bottom edge, but its last column and line must
    // still be on the sensor.
    if (left + kGreyPointSide - 1 >= width || top + kGreyPointSide - 1 >= height) {
        return RESULT_BAD_PARAMETER;
    }
    const uint64_t bytes = uint64_t(width) * 2 * kGreyPointSide;
    BlockArray<uint16_t> lines = allocateBlockArray<uint16_t>(size_t(width) * kGreyPointSide);
    if (!lines) {
        return RESULT_NO_MEMORY;
    }
    if (const int32_t r = stream::open(plane, OPEN_READ); r != RESULT_OK) {
        return r;
    }
    int32_t result = stream::seekTo(plane, uint64_t(top) * uint64_t(width) * 2);
    uint32_t moved = 0;
    if (result == RESULT_OK) {
        result = stream::read(plane, lines.get(), static_cast<uint32_t>(bytes), moved);
    }
    // Closed after a failed seek or read too; the earlier failure is the one returned.
    const int32_t closed = stream::close(plane);
    if (result == RESULT_OK) {
        result = closed;
    }
    if (result == RESULT_OK && moved != bytes) {
        result = RESULT_IO_FAILURE;
    }
    if (result != RESULT_OK) {
        return result;
    }

    int32_t sum[4] = {};
    int32_t count[4] = {};
    for (uint32_t dy = 0; dy < kGreyPointSide; ++dy) {
        const uint16_t* line = lines.get() + size_t{dy} * size_t(width);
        for (uint32_t dx = 0; dx < kGreyPointSide; ++dx) {
            const int64_t column = left + dx;
            const int p = static_cast<int>(2 * ((top + dy) & 1) + (column & 1));
            sum[p] += line[column];
            ++count[p];
        }
    }
    int32_t averages[4];
    for (int p = 0; p < 4; ++p) {
        if (count[p] == 0) {
            return RESULT_BAD_DATA;
        }
        // Rounds to nearest, then keeps at least 1 because the average becomes a divisor.
        averages[p] = std::max((sum[p] + count[p] / 2) / count[p], 1);
    }
    greyPointGainsFromAverages(averages, gains);
    return RESULT_OK;
}

}  // namespace rawmill
