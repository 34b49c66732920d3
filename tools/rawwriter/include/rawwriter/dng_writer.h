#pragma once

#include <cstdint>
#include <vector>

#include "rawwriter/mosaic.h"

namespace rawwriter {

// Black and white level written into a DNG, so other developers see the same range.
struct DngLevels {
    uint16_t black = 128;
    uint16_t white = 4095;
};

// A minimal little-endian DNG of the mosaic: one uncompressed 16-bit colour-filter strip, the
// 2 x 2 filter layout of the sensor (red at even line and column, blue at odd), the levels and
// an identity colour matrix with a neutral white balance. Enough for other RAW developers to
// read the same samples the RAW container holds.
std::vector<uint8_t> buildDng(const Mosaic& mosaic, const DngLevels& levels = {});

}  // namespace rawwriter
