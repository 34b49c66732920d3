#pragma once

#include "scene/scene.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

// Decodes a whole JPEG to RGB: none when it does not decode, or decodes only with warnings (a
// truncated file decodes with filler rows: that is not a whole picture).
inline std::optional<qxsim::Picture> decodeJpegBytes(const std::vector<uint8_t>& jpeg) {
    struct Failure {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };
    if (jpeg.empty()) {
        return std::nullopt;
    }
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<Failure*>(common->err)->jump, 1);
    };
    failure.manager.emit_message = [](j_common_ptr, int) {};
    qxsim::Picture picture;
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &picture.rgb[static_cast<size_t>(info.output_scanline) * picture.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    const bool whole = info.err->num_warnings == 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return whole ? std::optional(std::move(picture)) : std::nullopt;
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Decodes a whole JPEG file: its width and height, or none when it does not decode.
inline std::optional<std::pair<int, int>> decodeJpeg(const std::string& path) {
    const std::optional<qxsim::Picture> picture = decodeJpegBytes(fileBytes(path));
    if (!picture) {
        return std::nullopt;
    }
    return std::pair{picture->width, picture->height};
}
