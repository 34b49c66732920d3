#pragma once

#include <cstdint>
#include <vector>

#include "rawwriter/mosaic.h"

namespace rawwriter {

struct EncodeOptions {
    uint32_t tableSet = 0;  // 0 set A, 1 set B, anything else set C
    uint8_t stuffing = 0;   // the byte written after every 0xFF; the decoder skips it unread
};

// The two parts of the sensor data as they lie in the file: the packed low bits (two per sample,
// four samples a byte) and the Huffman-coded high parts.
struct EncodedSensorData {
    std::vector<uint8_t> lowBits;
    std::vector<uint8_t> coded;
};

// Encodes the mosaic with the table set of `options`. Only the whole 64-sample blocks are coded;
// the low bits cover every sample. Throws std::invalid_argument when a difference between
// neighbouring samples is too large for the code tables (never for samples of 12 bits).
EncodedSensorData encodeSensorData(const Mosaic& mosaic, const EncodeOptions& options = {});

}  // namespace rawwriter
