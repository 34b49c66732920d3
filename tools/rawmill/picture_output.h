#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rawmill_tool {

enum class PictureFormat { Png, Tiff, Ppm, Bin };

// The format named by `name` ("png", "tiff", "ppm", "bin"); false for anything else.
bool parseFormat(const std::string& name, PictureFormat& format);

// The format an output path's extension implies; png when it implies none.
PictureFormat formatOfPath(const std::string& path);

const char* extensionOf(PictureFormat format);

// Developed rows as the destination received them: `rows` lines of `rowBytes` bytes, samples of
// one or two bytes (least significant first), three per pixel.
struct DevelopedRows {
    std::vector<uint8_t> bytes;
    uint32_t rows = 0;
    uint32_t rowBytes = 0;
    int bytesPerSample = 1;
};

// Writes the picture to a temporary name beside `path` and renames it into place, so that a
// failure never leaves a partial file under `path`. On failure `error` says why.
bool writePicture(const std::string& path, PictureFormat format, const DevelopedRows& picture,
                  std::string& error);

}  // namespace rawmill_tool
