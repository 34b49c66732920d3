#pragma once

#include <cstdint>
#include <functional>

#include "input/coded_bytes.h"
#include "input/picture_properties.h"
#include "input/plane_geometry.h"
#include "rawmill/rawmill.h"

namespace rawmill {

inline constexpr uint32_t kLowBitsOffset = 26;  // the low bits follow the container header
inline constexpr uint32_t kPlaneWriteSamples = 6400;

// RESULT_BAD_DATA when the file behind `source` (open for reading; its position moves) is too
// short for the low bits and the coded data start its geometry and properties declare, so that no
// plane is reserved for data that are not there; a failing stream call returns its own code.
[[nodiscard]] int32_t checkSensorDataLength(StreamInterface* source, const PlaneGeometry& geometry,
                                            const PictureProperties& properties);

// How the Huffman codes are read. Both give the same plane and the same result for any input:
// Tree is the plain form (one bit at a time through the code tree), Table reads from a 64-bit bit
// cache with a look-up of several bits at a time.
enum class DecodeMethod { Table, Tree };

// Told, after each plane write that completes lines, how many whole plane lines (from the top)
// the plane now holds, so that a caller may start on them before the decoding ends. The last call
// reports sensorHeight. Called on the decoding thread.
using LinesDecoded = std::function<void(uint32_t lines)>;

// Decodes the sensor data of `source` (opened and closed here) into `plane` (opened with mode 3,
// written from the start, closed): sensorHeight lines of sensorWidth 16-bit little-endian
// samples, each the decoded value times 4 plus its two stored low bits. The samples after the
// last whole 64-sample block are written as 0. Returns 0, 98 for a stream without the needed
// functions, the source's open result, 32 when the plane cannot be opened, 3 when a buffer
// cannot be allocated, 2 for undecodable or missing data, or the code of a failing stream call.
[[nodiscard]] int32_t decodeSensorData(StreamInterface* source, const PlaneGeometry& geometry,
                                       const PictureProperties& properties, StreamInterface* plane,
                                       DecodeMethod method = DecodeMethod::Table,
                                       const LinesDecoded& linesDecoded = {});

}  // namespace rawmill
