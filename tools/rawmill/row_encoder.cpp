#include "row_encoder.h"

#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "icc_profile.h"
#include "jpeg_encoder.h"
#include "stdio_encoder.h"

namespace rawmill_tool {

namespace {

// 16-bit samples, most significant byte first (as PNG and PPM keep them).
void swapSamplePairs(const uint8_t* row, uint32_t bytes, std::vector<uint8_t>& out) {
    out.assign(row, row + bytes);
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        std::swap(out[i], out[i + 1]);
    }
}

// ImageMagick's own text form of a metadata block ("Raw profile type exif" and "... xmp"):
// the kind, the length and the bytes in hexadecimal, 36 to a line. Versions of it that know no
// eXIf chunk and no XMP in iTXt read only this form; exiv2 reads both and lists the data once.
std::string rawProfileText(const char* kind, const void* data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char head[48];
    std::snprintf(head, sizeof head, "\n%s\n%8zu", kind, size);
    std::string text = head;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = static_cast<const uint8_t*>(data)[i];
        if (i % 36 == 0) {
            text += '\n';
        }
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text + "\n";
}

// The rows exactly as delivered.
class BinEncoder final : public StdioEncoder {
  public:
    using StdioEncoder::StdioEncoder;
    bool begin(const PictureMetadata&, std::string& error) override { return opened(error); }
    bool row(const uint8_t* bytes, std::string& error) override {
        return put(bytes, shape_.rowBytes, error);
    }
};

class PpmEncoder final : public StdioEncoder {
  public:
    using StdioEncoder::StdioEncoder;
    bool begin(const PictureMetadata&, std::string& error) override {
        if (!opened(error)) {
            return false;
        }
        if (std::fprintf(out_, "P6\n%u %u\n%u\n", pixelsPerRow(shape_), shape_.rows,
                         shape_.bytesPerSample == 2 ? 65535u : 255u) < 0) {
            error = writeFailure(path_, errno);
            return false;
        }
        return true;
    }
    bool row(const uint8_t* bytes, std::string& error) override {
        if (shape_.bytesPerSample == 2) {
            swapSamplePairs(bytes, shape_.rowBytes, swapped_);
            return put(swapped_.data(), swapped_.size(), error);
        }
        return put(bytes, shape_.rowBytes, error);
    }
};

// libpng reports failures by a long jump back into the call that made it; every call into it
// sets its own jump target and keeps no objects with destructors in its frame.
class PngEncoder final : public StdioEncoder {
  public:
    PngEncoder(const RowShape& shape, int fd, std::string path)
        : StdioEncoder(shape, fd, std::move(path)) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngEncoder::onError,
                                       &PngEncoder::onWarning);
        info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
    }
    ~PngEncoder() override { png_destroy_write_struct(&png_, &info_); }

    bool begin(const PictureMetadata& metadata, std::string& error) override {
        if (!opened(error)) {
            return false;
        }
        if (info_ == nullptr) {
            error = "cannot start the PNG writer";
            return false;
        }
        if (!metadata.exif.empty()) {
            std::string exif = "Exif";
            exif.append(2, '\0');
            exif.append(metadata.exif.begin(), metadata.exif.end());
            rawExif_ = rawProfileText("exif", exif.data(), exif.size());
        }
        if (!metadata.xmp.empty()) {
            rawXmp_ = rawProfileText("xmp", metadata.xmp.data(), metadata.xmp.size());
        }
        if (setjmp(png_jmpbuf(png_))) {
            return failed(error);
        }
        png_init_io(png_, out_);
        png_set_IHDR(png_, info_, pixelsPerRow(shape_), shape_.rows, 8 * shape_.bytesPerSample,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // The default (every filter tried on each row, deflate at level 6) cost more than the
        // whole development on pictures that compress badly; the row above as predictor and
        // run-length matches take a fraction of that and keep smooth pictures about as small.
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_strategy(png_, Z_RLE);
        describe(metadata);
        png_write_info(png_, info_);
        return true;
    }
    bool row(const uint8_t* bytes, std::string& error) override {
        if (shape_.bytesPerSample == 2) {
            swapSamplePairs(bytes, shape_.rowBytes, swapped_);
        } else {
            swapped_.assign(bytes, bytes + shape_.rowBytes);
        }
        if (setjmp(png_jmpbuf(png_))) {
            return failed(error);
        }
        png_write_row(png_, swapped_.data());
        return true;
    }
    bool finish(std::string& error) override {
        if (setjmp(png_jmpbuf(png_))) {
            return failed(error);
        }
        png_write_end(png_, nullptr);
        return StdioEncoder::finish(error);
    }

  private:
    // Runs inside begin's jump target: it keeps nothing with a destructor.
    void describe(const PictureMetadata& m) {
        if (!m.iccProfile.empty() && m.colourSpace == 0) {
            // PNG's own sRGB chunk names the space in 13 bytes and must not stand beside an
            // iCCP chunk; gAMA and cHRM with the sRGB values serve decoders that know neither.
            png_set_sRGB_gAMA_and_cHRM(png_, info_, PNG_sRGB_INTENT_PERCEPTUAL);
        } else if (!m.iccProfile.empty()) {
            png_set_iCCP(png_, info_, m.profileName.c_str(), PNG_COMPRESSION_TYPE_BASE,
                         m.iccProfile.data(), png_uint_32(m.iccProfile.size()));
            // What the profile says, for decoders without colour management.
            const ColourSpaceFacts f = colourSpaceFacts(m.colourSpace);
            png_set_gAMA(png_, info_, 1.0 / f.gamma);
            png_set_cHRM(png_, info_, f.white[0], f.white[1], f.red[0], f.red[1], f.green[0],
                         f.green[1], f.blue[0], f.blue[1]);
        }
        if (!m.exif.empty()) {
            png_set_eXIf_1(png_, info_, png_uint_32(m.exif.size()),
                           const_cast<png_bytep>(m.exif.data()));
        }
        png_text text[4] = {};
        int count = 0;
        auto add = [&](int compression, const char* key, const std::string& value) {
            if (!value.empty()) {
                text[count].compression = compression;
                text[count].key = const_cast<png_charp>(key);
                text[count].text = const_cast<png_charp>(value.c_str());
                ++count;
            }
        };
        add(PNG_TEXT_COMPRESSION_NONE, "Software", m.software);
        add(PNG_ITXT_COMPRESSION_NONE, "XML:com.adobe.xmp", m.xmp);
        add(PNG_TEXT_COMPRESSION_zTXt, "Raw profile type exif", rawExif_);
        add(PNG_TEXT_COMPRESSION_zTXt, "Raw profile type xmp", rawXmp_);
        png_set_text(png_, info_, text, count);
    }

    static void onError(png_structp png, png_const_charp message) {
        auto* self = static_cast<PngEncoder*>(png_get_error_ptr(png));
        self->errorNumber_ = errno;
        self->message_ = message;
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}

    // A failed write is the file's fault; anything else the writer's.
    bool failed(std::string& error) {
        error = std::ferror(out_) != 0 ? writeFailure(path_, errorNumber_)
                                       : "the PNG writer failed: " + message_;
        return false;
    }

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::string rawExif_, rawXmp_;
    int errorNumber_ = 0;
    std::string message_;
};

class TiffEncoder final : public RowEncoder {
  public:
    TiffEncoder(const RowShape& shape, int fd, std::string temporaryPath, std::string path)
        : shape_(shape),
          temporaryPath_(std::move(temporaryPath)),
          path_(std::move(path)),
          row_(shape.rowBytes) {
        // libtiff opens the file by name itself.
        close(fd);
    }
    ~TiffEncoder() override {
        if (tiff_ != nullptr) {
            TIFFClose(tiff_);
        }
    }
    bool begin(const PictureMetadata& metadata, std::string& error) override {
        TIFFSetWarningHandler(nullptr);
        tiff_ = TIFFOpen(temporaryPath_.c_str(), "w");
        if (tiff_ == nullptr) {
            error = "cannot start the TIFF writer";
            return false;
        }
        TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, pixelsPerRow(shape_));
        TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, shape_.rows);
        TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 8 * shape_.bytesPerSample);
        TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        // Strips of about 1 MiB: libtiff writes each strip with a call of its own.
        const uint32_t stripRows = std::max<uint32_t>(1, kStripBytes / shape_.rowBytes);
        TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, std::min(stripRows, shape_.rows));
        describe(metadata);
        return true;
    }
    bool row(const uint8_t* bytes, std::string& error) override {
        // The rows are little-endian like this host, which is the order libtiff expects; it
        // may change the row it is given, so it gets a copy.
        std::memcpy(row_.data(), bytes, shape_.rowBytes);
        errno = 0;
        if (TIFFWriteScanline(tiff_, row_.data(), next_++, 0) != 1) {
            error = writeFailure(path_, errno);
            return false;
        }
        return true;
    }
    bool finish(std::string& error) override {
        errno = 0;
        if (exifColourSpace_ != 0 && !writeExifDirectory()) {
            error = writeFailure(path_, errno);
            TIFFClose(std::exchange(tiff_, nullptr));
            return false;
        }
        const bool flushed = TIFFFlush(tiff_) == 1;
        const int flushError = errno;
        TIFFClose(std::exchange(tiff_, nullptr));
        if (!flushed) {
            error = writeFailure(path_, flushError);
        }
        return flushed;
    }

  private:
    static constexpr uint32_t kStripBytes = uint32_t{1} << 20;

    void describe(const PictureMetadata& m) {
        if (!m.iccProfile.empty()) {
            TIFFSetField(tiff_, TIFFTAG_ICCPROFILE, uint32_t(m.iccProfile.size()),
                         m.iccProfile.data());
        }
        if (!m.software.empty()) {
            TIFFSetField(tiff_, TIFFTAG_SOFTWARE, m.software.c_str());
        }
        if (!m.dateTime.empty()) {
            TIFFSetField(tiff_, TIFFTAG_DATETIME, m.dateTime.c_str());
        }
        if (!m.xmp.empty()) {
            TIFFSetField(tiff_, TIFFTAG_XMLPACKET, uint32_t(m.xmp.size()), m.xmp.data());
        }
        if (m.exifColourSpace != 0) {
            // Room for the pointer to the EXIF directory, which can only follow the image's.
            TIFFSetField(tiff_, TIFFTAG_EXIFIFD, uint64_t{0});
            exifColourSpace_ = m.exifColourSpace;
        }
    }

    // The EXIF fields without a home in the image's own directory; then the image's directory
    // again, now pointing at them.
    bool writeExifDirectory() {
        uint64_t offset = 0;
        return TIFFWriteDirectory(tiff_) == 1 && TIFFCreateEXIFDirectory(tiff_) == 0 &&
               TIFFSetField(tiff_, EXIFTAG_COLORSPACE, exifColourSpace_) == 1 &&
               TIFFSetField(tiff_, EXIFTAG_PIXELXDIMENSION, pixelsPerRow(shape_)) == 1 &&
               TIFFSetField(tiff_, EXIFTAG_PIXELYDIMENSION, shape_.rows) == 1 &&
               TIFFWriteCustomDirectory(tiff_, &offset) == 1 && TIFFSetDirectory(tiff_, 0) == 1 &&
               TIFFSetField(tiff_, TIFFTAG_EXIFIFD, offset) == 1 &&
               TIFFRewriteDirectory(tiff_) == 1;
    }

    RowShape shape_;
    std::string temporaryPath_;
    std::string path_;
    std::vector<uint8_t> row_;
    TIFF* tiff_ = nullptr;
    uint32_t next_ = 0;
    uint16_t exifColourSpace_ = 0;
};

}  // namespace

std::unique_ptr<RowEncoder> makeRowEncoder(PictureFormat format, const RowShape& shape,
                                           int jpegQuality, int fd,
                                           const std::string& temporaryPath,
                                           const std::string& path) {
    switch (format) {
        case PictureFormat::Jpeg:
            return makeJpegEncoder(shape, jpegQuality, fd, path);
        case PictureFormat::Png:
            return std::make_unique<PngEncoder>(shape, fd, path);
        case PictureFormat::Tiff:
            return std::make_unique<TiffEncoder>(shape, fd, temporaryPath, path);
        case PictureFormat::Ppm:
            return std::make_unique<PpmEncoder>(shape, fd, path);
        case PictureFormat::Bin:
            break;
    }
    return std::make_unique<BinEncoder>(shape, fd, path);
}

}  // namespace rawmill_tool
