/*
 * Gathers what a picture will say about its own development. Before the run, readDevelopment fills
 * the record from the request, the promised output shape and the container's as-shot settings.
 * recordDevelopmentIn then gives the writer a callback that adds the final parameters and builds
 * the description.
 */
#include "picture_description.h"

#include <utility>

#include "development_record.h"

namespace rawmill_tool {

RowShape rowShapeOf(const RawmillShape& shape) {
    return RowShape{shape.rows, shape.rowBytes, int(shape.sampleBytes)};
}

int32_t readDevelopment(StreamInterface* source, std::string sourceName, uint32_t mode, int bits,
                        const RawmillShape& shape, const DevelopParams& given,
                        Development& development) {
    RawmillInfo info{};
    info.size = sizeof info;
    if (const int32_t result = rawmill_read_info(source, &info); result != RAWMILL_RESULT_OK) {
        return result;
    }
    // Reset only after the container has been read, so a failure leaves the caller's record
    // untouched.
    development = Development{};
    development.sourceName = std::move(sourceName);
    development.mode = mode;
    development.bits = bits;
    // Sample size in bytes turned to bits: 2 bytes give 16, whatever depth was asked for.
    development.deliveredBits = 8 * int(shape.sampleBytes);
    development.width = shape.columns;
    development.height = shape.rows;
    development.given = given;
    development.shot = ShotSettings{uint16_t(info.whiteBalanceSetting),
                                    uint16_t(info.toneLevel),
                                    uint16_t(info.colourLevel),
                                    uint16_t(info.sharpnessLevel),
                                    uint16_t(info.hueLevel),
                                    uint16_t(info.colourSpaceWord)};
    return RAWMILL_RESULT_OK;
}

void recordDevelopmentIn(PictureWriter& writer, Development& development,
                         const DevelopParams& taken, bool withProfile) {
    // Both records are captured by reference, so they must outlive the writer's use of the
    // callback. This lets it see values the library changes after this call.
    writer.describeWith([&development, &taken, withProfile] {
        development.taken = taken;
        return describeDevelopment(development, withProfile, developmentTime());
    });
}

}  // namespace rawmill_tool
