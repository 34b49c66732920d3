#pragma once

#include <csetjmp>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

// Decodes a whole JPEG file: its width and height, or none when it does not decode.
inline std::optional<std::pair<int, int>> decodeJpeg(const std::string& path) {
    struct Failure {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<Failure*>(common->err)->jump, 1);
    };
    failure.manager.emit_message = [](j_common_ptr, int) {};
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> row(static_cast<size_t>(info.output_width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    // A truncated file decodes with a warning and filler rows: that is not a whole picture.
    const bool whole = info.err->num_warnings == 0;
    jpeg_finish_decompress(&info);
    const std::pair<int, int> size{static_cast<int>(info.output_width),
                                   static_cast<int>(info.output_height)};
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return whole ? std::optional(size) : std::nullopt;
}
