#include "jpeg_encoder.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <cstdio>

#include <cerrno>
#include <csetjmp>
#include <utility>

#include "stdio_encoder.h"

namespace rawmill_tool {

namespace {

// APP1 segments hold at most 65533 bytes after their marker.
constexpr size_t kSegmentCapacity = 65533;
constexpr char kExifSignature[] = "Exif\0";  // with the terminator: "Exif", two zero bytes
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";

// libjpeg reports failures by a long jump back into the call that made it; every call into it
// sets its own jump target and keeps no objects with destructors in its frame.
class JpegEncoder final : public StdioEncoder {
  public:
    JpegEncoder(const RowShape& shape, int quality, int fd, std::string path)
        : StdioEncoder(shape, fd, std::move(path)), quality_(quality) {
        jpeg_.err = jpeg_std_error(&errors_.manager);
        errors_.manager.error_exit = &JpegEncoder::onError;
        errors_.manager.output_message = [](j_common_ptr) {};
    }
    ~JpegEncoder() override {
        if (created_) {
            jpeg_destroy_compress(&jpeg_);
        }
    }

    bool begin(const PictureMetadata& metadata, std::string& error) override {
        if (!opened(error)) {
            return false;
        }
        if (shape_.bytesPerSample != 1) {
            error = "JPEG holds 8-bit samples only";
            return false;
        }
        if (setjmp(errors_.jump)) {
            return failed(error);
        }
        jpeg_create_compress(&jpeg_);
        created_ = true;
        jpeg_stdio_dest(&jpeg_, out_);
        jpeg_.image_width = pixelsPerRow(shape_);
        jpeg_.image_height = shape_.rows;
        jpeg_.input_components = 3;
        jpeg_.in_color_space = JCS_RGB;
        jpeg_set_defaults(&jpeg_);
        jpeg_set_quality(&jpeg_, quality_, TRUE);
        if (quality_ >= kFullChromaQuality) {
            for (int c = 0; c < 3; ++c) {
                jpeg_.comp_info[c].h_samp_factor = 1;
                jpeg_.comp_info[c].v_samp_factor = 1;
            }
        }
        // An Exif file opens with its APP1 segment, which JFIF's APP0 would displace.
        jpeg_.write_JFIF_header = metadata.exif.empty() ? TRUE : FALSE;
        jpeg_start_compress(&jpeg_, TRUE);
        describe(metadata);
        return true;
    }
    bool row(const uint8_t* bytes, std::string& error) override {
        if (setjmp(errors_.jump)) {
            return failed(error);
        }
        // libjpeg reads the row and never writes it.
        JSAMPROW row = const_cast<JSAMPROW>(bytes);
        jpeg_write_scanlines(&jpeg_, &row, 1);
        return true;
    }
    bool finish(std::string& error) override {
        if (setjmp(errors_.jump)) {
            return failed(error);
        }
        jpeg_finish_compress(&jpeg_);
        return StdioEncoder::finish(error);
    }

  private:
    struct Errors {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
        JpegEncoder* self;
    };

    // Runs inside begin's jump target: it keeps nothing with a destructor.
    void describe(const PictureMetadata& m) {
        writeSegment(JPEG_APP0 + 1, kExifSignature, sizeof kExifSignature, m.exif.data(),
                     m.exif.size());
        writeSegment(JPEG_APP0 + 1, kXmpSignature, sizeof kXmpSignature,
                     reinterpret_cast<const uint8_t*>(m.xmp.data()), m.xmp.size());
        if (!m.iccProfile.empty()) {
            // Split into numbered APP2 chunks as the ICC rules for JPEG say.
            jpeg_write_icc_profile(&jpeg_, m.iccProfile.data(),
                                   static_cast<unsigned int>(m.iccProfile.size()));
        }
    }
    // A segment of a signature and a payload; one that would not fit is left out.
    void writeSegment(int marker, const char* signature, size_t signatureBytes,
                      const uint8_t* payload, size_t payloadBytes) {
        if (payloadBytes == 0 || signatureBytes + payloadBytes > kSegmentCapacity) {
            return;
        }
        jpeg_write_m_header(&jpeg_, marker,
                            static_cast<unsigned int>(signatureBytes + payloadBytes));
        for (size_t i = 0; i < signatureBytes; ++i) {
            jpeg_write_m_byte(&jpeg_, static_cast<uint8_t>(signature[i]));
        }
        for (size_t i = 0; i < payloadBytes; ++i) {
            jpeg_write_m_byte(&jpeg_, payload[i]);
        }
    }

    static void onError(j_common_ptr jpeg) {
        auto* errors = reinterpret_cast<Errors*>(jpeg->err);
        JpegEncoder* self = errors->self;
        self->errorNumber_ = errno;
        char message[JMSG_LENGTH_MAX] = {};
        (*jpeg->err->format_message)(jpeg, message);
        self->message_ = message;
        std::longjmp(errors->jump, 1);
    }

    // A failed write is the file's fault; anything else the writer's.
    bool failed(std::string& error) {
        error = std::ferror(out_) != 0 ? writeFailure(path_, errorNumber_)
                                       : "the JPEG writer failed: " + message_;
        return false;
    }

    int quality_;
    jpeg_compress_struct jpeg_{};
    Errors errors_{{}, {}, this};
    bool created_ = false;
    int errorNumber_ = 0;
    std::string message_;
};

}  // namespace

std::unique_ptr<RowEncoder> makeJpegEncoder(const RowShape& shape, int quality, int fd,
                                            std::string path) {
    return std::make_unique<JpegEncoder>(shape, quality, fd, std::move(path));
}

}  // namespace rawmill_tool
