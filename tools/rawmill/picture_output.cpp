#include "picture_output.h"

#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rawmill_tool {

namespace {

uint32_t pixelsPerRow(const DevelopedRows& p) {
    return p.rowBytes / (3u * uint32_t(p.bytesPerSample));
}

// 16-bit samples of the rows, most significant byte first (as PNG and PPM keep them).
std::vector<uint8_t> bigEndianRow(const uint8_t* row, uint32_t bytes) {
    std::vector<uint8_t> out(row, row + bytes);
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        std::swap(out[i], out[i + 1]);
    }
    return out;
}

bool writeBin(std::FILE* out, const DevelopedRows& p) {
    return std::fwrite(p.bytes.data(), 1, p.bytes.size(), out) == p.bytes.size();
}

bool writePpm(std::FILE* out, const DevelopedRows& p) {
    std::fprintf(out, "P6\n%u %u\n%u\n", pixelsPerRow(p), p.rows,
                 p.bytesPerSample == 2 ? 65535u : 255u);
    for (uint32_t y = 0; y < p.rows; ++y) {
        const uint8_t* row = p.bytes.data() + size_t{y} * p.rowBytes;
        if (p.bytesPerSample == 2) {
            const std::vector<uint8_t> swapped = bigEndianRow(row, p.rowBytes);
            if (std::fwrite(swapped.data(), 1, swapped.size(), out) != swapped.size()) {
                return false;
            }
        } else if (std::fwrite(row, 1, p.rowBytes, out) != p.rowBytes) {
            return false;
        }
    }
    return true;
}

bool writePng(std::FILE* out, const DevelopedRows& p, std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "cannot start the PNG writer";
        return false;
    }
    std::vector<uint8_t> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "the PNG writer failed";
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, pixelsPerRow(p), p.rows, 8 * p.bytesPerSample, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < p.rows; ++y) {
        const uint8_t* source = p.bytes.data() + size_t{y} * p.rowBytes;
        row = p.bytesPerSample == 2 ? bigEndianRow(source, p.rowBytes)
                                    : std::vector<uint8_t>(source, source + p.rowBytes);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writeTiff(const std::string& path, const DevelopedRows& p, std::string& error) {
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        error = "cannot start the TIFF writer";
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, pixelsPerRow(p));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, p.rows);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8 * p.bytesPerSample);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    bool ok = true;
    std::vector<uint8_t> row(p.rowBytes);
    for (uint32_t y = 0; y < p.rows && ok; ++y) {
        // The rows are little-endian like this host, which is the order libtiff expects.
        std::memcpy(row.data(), p.bytes.data() + size_t{y} * p.rowBytes, p.rowBytes);
        ok = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
    TIFFClose(tiff);
    if (!ok) {
        error = "the TIFF writer failed";
    }
    return ok;
}

}  // namespace

bool parseFormat(const std::string& name, PictureFormat& format) {
    if (name == "png") {
        format = PictureFormat::Png;
    } else if (name == "tiff" || name == "tif") {
        format = PictureFormat::Tiff;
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
        case PictureFormat::Ppm:
            return "ppm";
        case PictureFormat::Bin:
            return "bin";
        case PictureFormat::Png:
            break;
    }
    return "png";
}

bool writePicture(const std::string& path, PictureFormat format, const DevelopedRows& picture,
                  std::string& error) {
    std::string temporary = path + ".partXXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    if (format == PictureFormat::Tiff) {
        close(fd);
        ok = writeTiff(temporary, picture, error);
    } else {
        std::FILE* out = fdopen(fd, "wb");
        if (out == nullptr) {
            close(fd);
            ok = false;
        } else {
            switch (format) {
                case PictureFormat::Png:
                    ok = writePng(out, picture, error);
                    break;
                case PictureFormat::Ppm:
                    ok = writePpm(out, picture);
                    break;
                default:
                    ok = writeBin(out, picture);
                    break;
            }
            ok = std::fclose(out) == 0 && ok;
        }
        if (!ok && error.empty()) {
            error = "cannot write " + path + ": " + std::strerror(errno);
        }
    }
    // mkstemp makes the file private; a picture is an ordinary file.
    const mode_t mask = umask(0);
    umask(mask);
    if (ok && (chmod(temporary.c_str(), 0666 & ~mask) != 0 ||
               std::rename(temporary.c_str(), path.c_str()) != 0)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        std::remove(temporary.c_str());
    }
    return ok;
}

}  // namespace rawmill_tool
