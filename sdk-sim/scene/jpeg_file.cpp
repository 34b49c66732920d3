/*
 * Compresses an RGB picture with libjpeg, in memory first and then, for writeJpeg, into a file.
 * encodeJpeg checks the picture and owns the output buffer, while encode runs the compressor and
 * turns a fatal library error into a false result. An empty vector carries that failure on to
 * writeJpeg, which then leaves the path untouched.
 */
#include "scene/jpeg_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace qxsim {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return: jump back instead of
// letting the library end the host process.
struct ErrorManager {
    // Has to stay the first member: errorExit gets a pointer to it and casts that to the whole
    // ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void errorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void silent(j_common_ptr, int) {}

// Only plain data lives in this frame, since a long jump skips destructors.
bool encode(const Picture& picture, int quality, const std::function<void(int)>* progress,
            unsigned char** buffer, unsigned long* length) {
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = errorExit;
    errors.base.emit_message = silent;
    // Returns 0 when set up and 1 when errorExit jumps back. It comes before jpeg_create_compress
    // so that an error there already has a place to land.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // Given a null buffer, libjpeg allocates the output and enlarges it as needed; address and
    // length are final after jpeg_finish_compress.
    jpeg_mem_dest(&info, buffer, length);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // For 2048 rows the step is 103, so the first report is 5 percent. The added 1 keeps the step
    // above zero for fewer than 20 rows.
    const JDIMENSION step = info.image_height / 20 + 1;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            &picture.rgb[static_cast<size_t>(info.next_scanline) * picture.width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
        if (*progress && info.next_scanline % step == 0) {
            (*progress)(static_cast<int>(100ull * info.next_scanline / info.image_height));
        }
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::vector<uint8_t> encodeJpeg(const Picture& picture, int quality,
                                const std::function<void(int)>& progress) {
    // encode reads rows straight from this vector, so its size must match the dimensions exactly.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
        return {};
    }
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    std::vector<uint8_t> out;
    if (encode(picture, quality, &progress, &buffer, &length)) {
        out.assign(buffer, buffer + length);
    }
    std::free(buffer);
    return out;
}

bool writeJpeg(const std::string& path, const Picture& picture, int quality,
               const std::function<void(int)>& progress) {
    const std::vector<uint8_t> bytes = encodeJpeg(picture, quality, progress);
    if (bytes.empty()) {
        return false;
    }
    bool written = false;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // Closing can still fail while flushing buffered bytes. fclose stands first so that it
        // also runs after a short write.
        written = std::fclose(file) == 0 && written;
    }
    if (written && progress) {
        progress(100);
    }
    return written;
}

}  // namespace qxsim
