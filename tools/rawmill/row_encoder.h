#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "picture_metadata.h"
#include "picture_output.h"

namespace rawmill_tool {

// Writes one picture format a row at a time. Each call returns false with `error` set when the
// file cannot take what it is given; after a failure only destruction is allowed.
class RowEncoder {
  public:
    virtual ~RowEncoder() = default;
    // Writes the format's header with what it has a home for of `metadata`.
    virtual bool begin(const PictureMetadata& metadata, std::string& error) = 0;
    // One row of shape.rowBytes bytes as delivered.
    virtual bool row(const uint8_t* bytes, std::string& error) = 0;
    // Finishes the format and closes the file.
    virtual bool finish(std::string& error) = 0;
};

// An encoder over the open descriptor `fd` of the temporary file `temporaryPath` (it takes the
// descriptor over); errors name `path`, the name the user asked for. `jpegQuality` is 1..100.
std::unique_ptr<RowEncoder> makeRowEncoder(PictureFormat format, const RowShape& shape,
                                           int jpegQuality, int fd,
                                           const std::string& temporaryPath,
                                           const std::string& path);

}  // namespace rawmill_tool
