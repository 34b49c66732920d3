// What a host may learn of a picture without developing it: its properties as the development
// reads them, the shape of the rows a development delivers, and the container's facts.
#pragma once

#include <cstdint>

#include "input/picture_properties.h"
#include "input/plane_geometry.h"
#include "rawmill/rawmill.h"

namespace rawmill {

// Opens `source`, reads the container header and the picture properties as the development does
// (the second area's rows made even) and closes it again: 0 or the first failure.
[[nodiscard]] int32_t readSourceProperties(StreamInterface* source, PictureProperties& properties);

// Opens `source`, measures its sensor data against `full` and closes it again, so that a file
// shorter than its geometry declares is refused before a plane of that size is reserved.
[[nodiscard]] int32_t checkSensorDataFits(StreamInterface* source, const PlaneGeometry& full,
                                          const PictureProperties& properties);

// Everything of `shape` after its size field: the rows a development of `source` in `mode`
// (DEVELOP_*) delivers, 16-bit samples only for OUTPUT_RGB16 in the full-size modes (the small
// ones always deliver 8 bits). 0, or the failure the development would meet reading the
// container or checking its geometry.
[[nodiscard]] int32_t readDeliveredShape(StreamInterface* source, uint32_t mode,
                                         int32_t pictureType, RawmillShape& shape);

// The records rawmill_read_info reports on, in its order.
inline constexpr uint16_t kInfoRecordTags[RAWMILL_RECORD_COUNT] = {
    kTagShotInfo,         kTagCameraSettings,     kTagGeometry,     kTagDecoderTable,
    kTagColourTuning,     kTagColourTemperatures, kTagWhiteBalance, kTagStageParameters,
    kTagCalibrationTable, kTagColourSpace,        kTagGainScale,
};

// Fills everything of `info` after its size field from the container of `source`: 0 or the
// first failure (then `info` holds no facts).
[[nodiscard]] int32_t readContainerFacts(StreamInterface* source, RawmillInfo& info);

}  // namespace rawmill
