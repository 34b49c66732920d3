/*
 * Turns the rows of a development into a picture file. PictureWriter::begin() creates the
 * temporary file and an encoder that takes over its descriptor, addRow() feeds that encoder, and
 * commit() finishes the format and renames the file into place. The metadata is asked for on the
 * first row, just before the header is written. A refused row or a short picture drops the encoder
 * and the temporary file, and further rows are then turned away until begin() is called again.
 */
#include "picture_output.h"

#include <cctype>
#include <exception>

#include "row_encoder.h"

namespace rawmill_tool {

// An unknown name leaves `format` untouched, which formatOfPath relies on to keep its png default.
// Only lower-case names match.
bool parseFormat(const std::string& name, PictureFormat& format) {
    if (name == "png") {
        format = PictureFormat::Png;
    } else if (name == "tiff" || name == "tif") {
        format = PictureFormat::Tiff;
    } else if (name == "jpeg" || name == "jpg") {
        format = PictureFormat::Jpeg;
    } else if (name == "ppm") {
        format = PictureFormat::Ppm;
    } else if (name == "bin") {
        format = PictureFormat::Bin;
    } else {
        return false;
    }
    return true;
}

PictureFormat formatOfPath(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    PictureFormat format = PictureFormat::Png;
    // A dot counts only after the last slash: in "out.d/picture" the dot is at 3 and the slash at
    // 5, so the path has no extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string ext = path.substr(dot + 1);
        for (char& c : ext) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        parseFormat(ext, format);
    }
    return format;
}

const char* extensionOf(PictureFormat format) {
    switch (format) {
        case PictureFormat::Tiff:
            return "tiff";
        case PictureFormat::Jpeg:
            return "jpg";
        case PictureFormat::Ppm:
            return "ppm";
        case PictureFormat::Bin:
            return "bin";
        case PictureFormat::Png:
            break;
    }
    return "png";
}

// A row of 24000 bytes holds 8000 pixels with one-byte samples and 4000 with two-byte ones.
// bytesPerSample must not be zero.
uint32_t pixelsPerRow(const RowShape& s) {
    return s.rowBytes / (3u * uint32_t(s.bytesPerSample));
}

PictureWriter::PictureWriter(std::string path, PictureFormat format, RowShape shape,
                             int jpegQuality)
    : file_(std::move(path)), format_(format), shape_(shape), jpegQuality_(jpegQuality) {}

PictureWriter::~PictureWriter() {
    discard();
}

bool PictureWriter::begin(std::string& error) {
    discard();
    if (!file_.create(error)) {
        return false;
    }
    encoder_ = makeRowEncoder(format_, shape_, jpegQuality_, file_.takeDescriptor(),
                              file_.temporaryPath(), file_.path());
    return true;
}

bool PictureWriter::addRow(const uint8_t* row, uint32_t bytes, std::string& error) {
    if (!encoder_) {
        error = "cannot write " + file_.path() + ": the picture was not started";
        return false;
    }
    // The encoder's row() is given no length, so a row of the wrong size has to be caught here.
    if (bytes != shape_.rowBytes || rowsWritten_ >= shape_.rows) {
        error = "the development delivered a row of " + std::to_string(bytes) + " bytes as row " +
                std::to_string(rowsWritten_ + 1) + "; expected " + std::to_string(shape_.rows) +
                " rows of " + std::to_string(shape_.rowBytes) + " bytes";
        // The message is built before this call, because discard() sets rowsWritten_ back to zero.
        discard();
        return false;
    }
    if (rowsWritten_ == 0 && !beginFormat(error)) {
        discard();
        return false;
    }
    if (!encoder_->row(row, error)) {
        discard();
        return false;
    }
    ++rowsWritten_;
    return true;
}

bool PictureWriter::beginFormat(std::string& error) {
    PictureMetadata metadata;
    // Called from the library's destination callback: nothing may be thrown through it.
    try {
        if (describe_) {
            metadata = describe_();
        }
    } catch (const std::exception& e) {
        error = "cannot describe " + file_.path() + ": " + e.what();
        return false;
    }
    return encoder_->begin(metadata, error);
}

bool PictureWriter::commit(std::string& error) {
    if (!encoder_) {
        error = "cannot write " + file_.path() + ": the picture was not started";
        return false;
    }
    if (rowsWritten_ != shape_.rows) {
        error = "the development delivered " + std::to_string(rowsWritten_) + " of " +
                std::to_string(shape_.rows) + " rows";
        discard();
        return false;
    }
    const bool finished = encoder_->finish(error);
    // The encoder is destroyed before the file is renamed or dropped, on success and failure
    // alike.
    encoder_.reset();
    if (!finished) {
        file_.discard();
        return false;
    }
    return file_.commit(error);
}

// Also runs with nothing started, from begin() and the destructor. Zeroing the count makes the
// next row the one that writes the header.
void PictureWriter::discard() {
    encoder_.reset();
    file_.discard();
    rowsWritten_ = 0;
}

}  // namespace rawmill_tool
