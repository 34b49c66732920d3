/*
 * Produces the bare sensor plane at one of three stages for a host. Properties are read first,
 * then geometry, capacity and source length are checked, and only then is a plane reserved and
 * decoded. The work happens in a private buffer that is copied out at the end, so `samples` is
 * untouched on any failure.
 */
#include "entry/plane_decode.h"

#include <cstring>
#include <memory>

#include "buffers/host_stream.h"
#include "buffers/owned_buffer.h"
#include "entry/picture_facts.h"
#include "input/black_level.h"
#include "input/border_fill.h"
#include "input/decoder.h"
#include "input/plane_geometry.h"

namespace rawmill {

namespace {

// What the decoding steps rely on: a sensor with even sides, a window inside it, a plane a work
// buffer can address.
bool decodableGeometry(const PictureGeometry& g) {
    const uint32_t width = g.sensorWidth();
    const uint32_t height = g.sensorHeight();
    // The window's last column and row are inclusive, hence the strict comparison with the sides.
    // The byte size is computed in 64 bits so that it cannot wrap: 40000 x 30000 samples need
    // 2400000000 bytes and are refused.
    return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0 &&
           g.firstColumn() <= g.lastColumn() && g.lastColumn() < width &&
           g.firstRow() <= g.lastRow() && g.lastRow() < height &&
           2 * uint64_t{width} * height <= INT32_MAX;
}

int32_t decodeStages(StreamInterface* source, const PictureProperties& properties,
                     const PlaneGeometry& geometry, WorkBuffer* plane, uint32_t stage) {
    if (const int32_t r = decodeSensorData(source, geometry, properties, plane); r != RESULT_OK) {
        return r;
    }
    if (stage == RAWMILL_DECODE_SAMPLES) {
        return RESULT_OK;
    }
    // Each stage works in place on the result of the one before. Black comes off ahead of the
    // border fill, so that borders are made from corrected samples.
    const uint16_t levels[4] = {properties.blackLevel(0), properties.blackLevel(1),
                                properties.blackLevel(2), properties.blackLevel(3)};
    if (const int32_t r = subtractBlack(geometry, properties, plane, levels); r != RESULT_OK) {
        return r;
    }
    if (stage == RAWMILL_DECODE_BLACK) {
        return RESULT_OK;
    }
    return fillBorders(geometry, properties, plane);
}

}  // namespace

int32_t decodePlane(StreamInterface* source, uint32_t stage, uint16_t* samples, uint64_t capacity) {
    // Refused before the source is touched.
    if (stage != RAWMILL_DECODE_SAMPLES && stage != RAWMILL_DECODE_BLACK &&
        stage != RAWMILL_DECODE_BORDERS) {
        return RESULT_BAD_PARAMETER;
    }
    auto properties = std::make_unique<PictureProperties>();
    if (const int32_t r = readSourceProperties(source, *properties); r != RESULT_OK) {
        return r;
    }
    if (!decodableGeometry(properties->geometry)) {
        return RESULT_BAD_FORMAT;
    }
    const PlaneGeometry geometry = fullPlaneGeometry(properties->geometry);
    const uint64_t count = uint64_t{geometry.sensorWidth()} * geometry.sensorHeight();
    // Both sides count samples, not bytes: a 6000 x 4000 plane needs a capacity of 24000000.
    if (capacity < count) {
        return RAWMILL_RESULT_BUFFER_TOO_SMALL;
    }
    if (const int32_t r = checkSensorDataFits(source, geometry, *properties); r != RESULT_OK) {
        return r;
    }
    // The cast loses nothing, as decodableGeometry() has limited 2 x count to INT32_MAX.
    OwnedBuffer plane(createMemoryBuffer(static_cast<uint32_t>(2 * count), PROGRESS_NONE, nullptr));
    if (!plane) {
        return RESULT_NO_MEMORY;
    }
    if (const int32_t r = decodeStages(source, *properties, geometry, plane.get(), stage);
        r != RESULT_OK) {
        return r;
    }
    std::memcpy(samples, bufferData(plane.get()), 2 * count);
    return RESULT_OK;
}

}  // namespace rawmill
