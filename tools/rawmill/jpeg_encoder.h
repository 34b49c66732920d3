#pragma once

#include <memory>
#include <string>

#include "row_encoder.h"

namespace rawmill_tool {

inline constexpr int kDefaultJpegQuality = 92;
// From this quality up the colour keeps every pixel (4:4:4); below it, every fourth (4:2:0).
inline constexpr int kFullChromaQuality = 90;

// A baseline JPEG of 8-bit rows at `quality` (1..100), each row compressed as it arrives.
std::unique_ptr<RowEncoder> makeJpegEncoder(const RowShape& shape, int quality, int fd,
                                            std::string path);

}  // namespace rawmill_tool
