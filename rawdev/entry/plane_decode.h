// The sensor plane alone, for hosts that look at the samples themselves: decoded, with the black
// level taken off, or with the borders filled as a development starts from it.
#pragma once

#include <cstdint>

#include "rawmill/rawmill.h"

namespace rawmill {

// Decodes `source` up to `stage` (RAWMILL_DECODE_*) into `samples`, sensorHeight lines of
// sensorWidth samples. RAWMILL_RESULT_BUFFER_TOO_SMALL when `capacity` samples cannot hold the
// plane, RESULT_BAD_PARAMETER for an unknown stage, RESULT_BAD_FORMAT for a geometry the decoder
// cannot work on; all before any sample is decoded. Decoding needs no minimum picture size.
[[nodiscard]] int32_t decodePlane(StreamInterface* source, uint32_t stage, uint16_t* samples,
                                  uint64_t capacity);

}  // namespace rawmill
