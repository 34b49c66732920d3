/*
 * Turns PNG, TIFF and PPM files, and headerless rows, into one in-memory form, so that pictures
 * from different formats can be compared sample by sample. The readers undo the byte order of
 * their format, and 8-bit values are stored unscaled in 16-bit elements. A file that cannot be
 * opened or recognised gives a Picture without samples instead of a test failure, so callers have
 * to check the size, the depth or the samples.
 */
#pragma once

// Reads back the pictures the tool writes, with the libraries it writes them with.

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace rawmill_tool_test {

// A picture as 8- or 16-bit samples, R, G, B interleaved.
struct Picture {
    uint32_t width = 0, height = 0;
    int bits = 0;
    std::vector<uint16_t> samples;
};

// Rows carry no header, so the height follows from the length: 147456 bytes at width 192 and 16
// bits make 147456 / (3 * 192 * 2) = 128 rows. The width must not be 0 and `bits` must be 8 or 16.
inline Picture fromRows(const std::string& bytes, uint32_t width, int bits) {
    Picture p;
    p.width = width;
    p.bits = bits;
    const size_t sampleBytes = bits / 8;
    p.height = uint32_t(bytes.size() / (3 * width * sampleBytes));
    for (size_t i = 0; i + sampleBytes <= bytes.size(); i += sampleBytes) {
        uint16_t v = uint8_t(bytes[i]);
        if (sampleBytes == 2) {
            // Low byte first: 0x34 0x12 becomes 0x1234. The PNG and PPM readers combine their
            // bytes the other way round.
            v = uint16_t(v | uint8_t(bytes[i + 1]) << 8);
        }
        p.samples.push_back(v);
    }
    return p;
}

// The setjmp frame stays free of the file handle, which the caller closes.
inline Picture readPngFrom(std::FILE* in) {
    Picture p;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Picture{};
    }
    png_init_io(png, in);
    png_read_info(png, info);
    p.width = png_get_image_width(png, info);
    p.height = png_get_image_height(png, info);
    p.bits = png_get_bit_depth(png, info);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
    std::vector<uint8_t> row(png_get_rowbytes(png, info));
    for (uint32_t y = 0; y < p.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (size_t i = 0; i < row.size(); i += size_t(p.bits / 8)) {
            // PNG stores 16-bit samples high byte first, so 0x12 0x34 becomes 0x1234.
            p.samples.push_back(p.bits == 16 ? uint16_t(row[i] << 8 | row[i + 1]) : row[i]);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return p;
}

inline Picture readPng(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return Picture{};
    }
    Picture p = readPngFrom(in);
    std::fclose(in);
    return p;
}

inline Picture readTiff(const std::string& path) {
    Picture p;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        return p;
    }
    uint16_t bits = 0, channels = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
    p.bits = bits;
    EXPECT_EQ(channels, 3);
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
    for (uint32_t y = 0; y < p.height; ++y) {
        TIFFReadScanline(tiff, row.data(), y, 0);
        for (size_t i = 0; i < row.size(); i += size_t(bits / 8)) {
            uint16_t v = row[i];
            if (bits == 16) {
                // libtiff hands over 16-bit samples already in the machine's own byte order, so
                // they are copied without swapping.
                std::memcpy(&v, &row[i], 2);
            }
            p.samples.push_back(v);
        }
    }
    TIFFClose(tiff);
    return p;
}

inline Picture readPpm(const std::string& path) {
    Picture p;
    const std::string text = readText(path);
    int consumed = 0;
    unsigned maxval = 0;
    // %n stores the offset just after the maximum value and does not count as a conversion, hence
    // 3.
    if (std::sscanf(text.c_str(), "P6 %u %u %u%n", &p.width, &p.height, &maxval, &consumed) != 3) {
        return p;
    }
    p.bits = maxval == 65535 ? 16 : 8;
    const size_t sampleBytes = size_t(p.bits / 8);
    // One whitespace byte separates header and samples. For "P6\n192 128\n255\n" `consumed` is 14,
    // so the samples start at 15.
    for (size_t i = size_t(consumed) + 1; i + sampleBytes <= text.size(); i += sampleBytes) {
        p.samples.push_back(sampleBytes == 2
                                ? uint16_t(uint8_t(text[i]) << 8 | uint8_t(text[i + 1]))
                                : uint8_t(text[i]));
    }
    return p;
}

}  // namespace rawmill_tool_test
