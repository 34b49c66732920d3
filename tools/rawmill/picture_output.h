#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "atomic_file.h"
#include "picture_metadata.h"

namespace rawmill_tool {

enum class PictureFormat { Png, Tiff, Jpeg, Ppm, Bin };

// The format named by `name` ("png", "tiff", "jpeg", "ppm", "bin"); false for anything else.
bool parseFormat(const std::string& name, PictureFormat& format);

// The format an output path's extension implies; png when it implies none.
PictureFormat formatOfPath(const std::string& path);

const char* extensionOf(PictureFormat format);

// The rows a development will deliver: `rows` lines of `rowBytes` bytes, samples of one or two
// bytes (least significant first), three per pixel.
struct RowShape {
    uint32_t rows = 0;
    uint32_t rowBytes = 0;
    int bytesPerSample = 1;
};

// Pixels in one delivered row.
uint32_t pixelsPerRow(const RowShape& shape);

class RowEncoder;

// Encodes rows as they are delivered into a temporary file beside `path` and renames it into
// place once every row has arrived; the picture is never held whole. Whatever does not reach
// commit() leaves no file behind. Each call returns false with `error` set once anything failed.
class PictureWriter {
  public:
    PictureWriter(std::string path, PictureFormat format, RowShape shape, int jpegQuality);
    ~PictureWriter();
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    // Creates the temporary file. The format's header follows with the first row, so that it
    // can say what the development settled on its way there.
    bool begin(std::string& error);
    // Where the header's metadata comes from; none without it.
    void describeWith(std::function<PictureMetadata()> describe) {
        describe_ = std::move(describe);
    }
    bool addRow(const uint8_t* row, uint32_t bytes, std::string& error);
    // Checks that every row arrived, finishes the format and renames the file into place.
    bool commit(std::string& error);
    // Drops the temporary file.
    void discard();

    uint32_t rowsWritten() const { return rowsWritten_; }

  private:
    // The format's header, with the metadata described now.
    bool beginFormat(std::string& error);

    AtomicFile file_;
    PictureFormat format_;
    RowShape shape_;
    int jpegQuality_;
    std::function<PictureMetadata()> describe_;
    std::unique_ptr<RowEncoder> encoder_;
    uint32_t rowsWritten_ = 0;
};

}  // namespace rawmill_tool
