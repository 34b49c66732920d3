/*
 * Reports a PNG, JPEG or TIFF picture's size, sample depth, colour space and text, along with the
 * development recorded in it when that can be read. A check of the first bytes tells whether a
 * file is worth trying; printPictureInfo then picks a reader by signature, fills one set of facts
 * and passes it to the text or JSON printer. Failures inside libpng and libjpeg jump back into the
 * reader that called them, which releases the library's state and returns false.
 */
#include "picture_info.h"

#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <cstdio>

#include <csetjmp>
#include <cstring>
#include <utility>
#include <vector>

#include "commands.h"
#include "development_record.h"

namespace rawmill_tool {

namespace {

struct TextRecord {
    std::string key;
    std::string text;
};

// A reader overwrites only what it finds, so the colour space stays "not stated" for a picture
// with neither a profile nor an sRGB chunk.
struct PictureFacts {
    std::string format;
    uint32_t width = 0, height = 0;
    int bits = 0;
    std::string colourSpace = "not stated";
    std::vector<TextRecord> texts;
};

std::string profileDescription(const void* data, size_t size) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(data, cmsUInt32Number(size));
    if (profile == nullptr) {
        return "an ICC profile LittleCMS cannot read";
    }
    // Zeroed so that a profile without a readable description gives an empty name rather than
    // stray bytes.
    char name[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", name, sizeof name);
    cmsCloseProfile(profile);
    return std::string(name) + " (ICC profile, " + std::to_string(size) + " bytes)";
}

// libpng's failures jump back here; the frame keeps nothing with a destructor.
bool readPngFacts(std::FILE* in, PictureFacts& f, std::vector<uint8_t>& row) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    png_infop end = png != nullptr ? png_create_info_struct(png) : nullptr;
    // When png is null, end is null too, and the test stops before png_jmpbuf would touch it. The
    // destroy call accepts null pointers, so this one branch serves both a failed creation and a
    // later jump.
    if (end == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &end);
        return false;
    }
    // libpng requires that an error handler does not return, hence the jump. Replacing both
    // handlers also keeps the library's own messages off standard error.
    png_set_error_fn(
        png, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp, png_const_charp) {});
    png_init_io(png, in);
    png_read_info(png, info);
    f.width = png_get_image_width(png, info);
    f.height = png_get_image_height(png, info);
    f.bits = png_get_bit_depth(png, info);
    int intent = 0;
    png_charp name = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    int compression = 0;
    // An embedded profile takes precedence over an sRGB chunk, as it describes the colours more
    // exactly.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0) {
        f.colourSpace = profileDescription(profile, length);
    } else if (png_get_sRGB(png, info, &intent) != 0) {
        f.colourSpace = "sRGB (sRGB chunk)";
    }
    // Text may follow the pixels: read through them, one row at a time.
    row.resize(png_get_rowbytes(png, info));
    // One pass for a plain picture, seven for an interlaced one, and every pass asks for all the
    // rows: 10 interlaced rows take 70 calls. The pixels themselves are dropped.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < f.height; ++y) {
            png_read_row(png, row.data(), nullptr);
        }
    }
    png_read_end(png, end);
    // Text found before the pixels is kept in info, text after them in end; both are walked to get
    // all of it.
    for (png_infop where : {info, end}) {
        png_textp text = nullptr;
        const int count = png_get_text(png, where, &text, nullptr);
        for (int i = 0; i < count; ++i) {
            // Copied into strings, because libpng's own text goes with the structures destroyed
            // below.
            f.texts.push_back({text[i].key, text[i].text});
        }
    }
    png_destroy_read_struct(&png, &info, &end);
    return true;
}

struct JpegErrors {
    // Must stay the first member: the error handler is given a pointer to the manager and casts it
    // back to the whole structure to reach the jump target.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

bool readJpegFacts(std::FILE* in, PictureFacts& f) {
    // Zeroed because creation itself can fail and jump; the destroy call then finds no memory
    // manager and has nothing to release.
    jpeg_decompress_struct jpeg{};
    JpegErrors errors{};
    jpeg.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr j) {
        std::longjmp(reinterpret_cast<JpegErrors*>(j->err)->jump, 1);
    };
    errors.manager.output_message = [](j_common_ptr) {};
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&jpeg);
        return false;
    }
    jpeg_create_decompress(&jpeg);
    jpeg_stdio_src(&jpeg, in);
    // libjpeg discards these markers unless told to keep them before the header is read. The limit
    // is large enough for a whole segment, and APP2 is kept for the ICC profile, which is put
    // together from it further down.
    jpeg_save_markers(&jpeg, JPEG_COM, 0xFFFF);
    jpeg_save_markers(&jpeg, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&jpeg, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&jpeg, TRUE);
    f.width = jpeg.image_width;
    f.height = jpeg.image_height;
    f.bits = 8;
    static constexpr char kXmp[] = "http://ns.adobe.com/xap/1.0/";
    for (jpeg_saved_marker_ptr m = jpeg.marker_list; m != nullptr; m = m->next) {
        const char* data = reinterpret_cast<const char*>(m->data);
        if (m->marker == JPEG_COM) {
            // The size of the signature counts its closing zero byte, 29 in all, which the segment
            // carries too. A segment of 100 bytes therefore leaves 71 of XMP, and one with the
            // signature alone is passed over. Exif shares this marker but fails the comparison.
            f.texts.push_back({"comment", std::string(data, m->data_length)});
        } else if (m->marker == JPEG_APP0 + 1 && m->data_length > sizeof kXmp &&
                   std::memcmp(data, kXmp, sizeof kXmp) == 0) {
            f.texts.push_back(
                {"XMP", std::string(data + sizeof kXmp, m->data_length - sizeof kXmp)});
        }
    }
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(&jpeg, &profile, &length)) {
        f.colourSpace = profileDescription(profile, length);
        // libjpeg allocates the joined profile with malloc and leaves it to the caller; destroying
        // the decompressor does not free it.
        std::free(profile);
    }
    jpeg_destroy_decompress(&jpeg);
    return true;
}

bool readTiffFacts(const std::string& path, PictureFacts& f) {
    // These handlers belong to the whole process, and they stay silenced after this function
    // returns.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        return false;
    }
    // libtiff stores this tag through a pointer to a 16-bit number, so it cannot be read straight
    // into the int field.
    uint16_t bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    f.bits = bits;
    uint32_t length = 0;
    void* data = nullptr;
    // The data belongs to the open TIFF handle, so it has to be used before TIFFClose.
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &data) == 1) {
        f.colourSpace = profileDescription(data, length);
    }
    static constexpr std::pair<uint32_t, const char*> kAsciiTags[] = {
        {TIFFTAG_DOCUMENTNAME, "DocumentName"},
        {TIFFTAG_IMAGEDESCRIPTION, "ImageDescription"},
        {TIFFTAG_MAKE, "Make"},
        {TIFFTAG_MODEL, "Model"},
        {TIFFTAG_SOFTWARE, "Software"},
        {TIFFTAG_DATETIME, "DateTime"},
        {TIFFTAG_ARTIST, "Artist"},
        {TIFFTAG_HOSTCOMPUTER, "HostComputer"},
        {TIFFTAG_COPYRIGHT, "Copyright"},
    };
    for (const auto& [tag, name] : kAsciiTags) {
        const char* text = nullptr;
        if (TIFFGetField(tiff, tag, &text) == 1 && text != nullptr) {
            f.texts.push_back({name, text});
        }
    }
    // The packet comes with a byte count and need not end in a zero, so the string is built from
    // the length.
    if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &length, &data) == 1) {
        f.texts.push_back({"XMLPacket", std::string(static_cast<const char*>(data), length)});
    }
    TIFFClose(tiff);
    return true;
}

bool readFacts(const std::string& path, PictureFacts& f) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    uint8_t magic[8] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, in);
    std::rewind(in);
    bool read = false;
    // Held here and lent to the PNG reader, since a jump back into that frame must not skip a
    // destructor.
    std::vector<uint8_t> row;
    if (got == 8 && png_sig_cmp(magic, 0, 8) == 0) {
        f.format = "PNG";
        read = readPngFacts(in, f, row);
    } else if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        f.format = "JPEG";
        read = readJpegFacts(in, f);
    } else {
        // Anything without a PNG or JPEG signature is tried as TIFF, and libtiff opens the path by
        // itself. The format is set before the reader runs, so that a failure message can name it.
        f.format = "TIFF";
        read = readTiffFacts(path, f);
    }
    std::fclose(in);
    return read;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void printSettingsJson(const char* name, const Settings& settings) {
    // Opens with a comma, so it may only follow another member of the same object.
    std::printf(",\n    \"%s\": {", name);
    for (size_t i = 0; i < settings.size(); ++i) {
        std::printf("%s%s: %s", i == 0 ? "" : ", ", jsonString(settings[i].first).c_str(),
                    jsonString(settings[i].second).c_str());
    }
    std::printf("}");
}

void printJson(const PictureFacts& f, const RecordedDevelopment* d) {
    std::printf("{\n  \"format\": \"%s\",\n  \"width\": %u,\n  \"height\": %u,\n  \"bits\": %d,\n",
                f.format.c_str(), f.width, f.height, f.bits);
    std::printf("  \"colourSpace\": %s,\n  \"textRecords\": [", jsonString(f.colourSpace).c_str());
    for (size_t i = 0; i < f.texts.size(); ++i) {
        std::printf("%s\n    {\"key\": %s, \"text\": %s}", i == 0 ? "" : ",",
                    jsonString(f.texts[i].key).c_str(), jsonString(f.texts[i].text).c_str());
    }
    // With entries the bracket closes on a line of its own; without them the array prints as [].
    std::printf("%s]", f.texts.empty() ? "" : "\n  ");
    if (d != nullptr) {
        std::printf(",\n  \"development\": {\n    \"software\": %s,\n    \"source\": %s",
                    jsonString(d->software).c_str(), jsonString(d->sourceName).c_str());
        printSettingsJson("given", d->given);
        printSettingsJson("used", d->used);
        std::printf("\n  }");
    }
    std::printf("\n}\n");
}

void printSettings(const char* title, const Settings& settings) {
    std::printf("  %s:\n", title);
    for (const auto& [name, value] : settings) {
        std::printf("    %-18s %s\n", name.c_str(), value.c_str());
    }
}

void printText(const PictureFacts& f, const RecordedDevelopment* d) {
    std::printf("format:              %s\n", f.format.c_str());
    std::printf("size:                %u x %u, %d bits per sample\n", f.width, f.height, f.bits);
    std::printf("colour space:        %s\n", f.colourSpace.c_str());
    std::printf("text records:%s\n", f.texts.empty() ? "        none" : "");
    for (const TextRecord& t : f.texts) {
        std::printf("  %s:\n%s\n", t.key.c_str(), t.text.c_str());
    }
    if (d == nullptr) {
        std::printf("recorded development: none\n");
        return;
    }
    std::printf("recorded development: by %s from %s\n", d->software.c_str(),
                d->sourceName.c_str());
    printSettings("as given", d->given);
    printSettings("as used", d->used);
}

}  // namespace

bool looksLikePicture(const std::string& path, bool& maybeRaw) {
    uint8_t magic[8] = {};
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    const size_t got = std::fread(magic, 1, sizeof magic, in);
    std::fclose(in);
    const bool png = got == 8 && png_sig_cmp(magic, 0, 8) == 0;
    const bool jpeg = got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
    // The number 42 follows the byte-order mark in that same order: low byte first after II, high
    // byte first after MM.
    const bool tiff =
        got >= 4 && ((magic[0] == 'I' && magic[1] == 'I' && magic[2] == 42 && magic[3] == 0) ||
                     (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && magic[3] == 42));
    // Left as the caller set it when the file cannot be opened. PNG and JPEG clear it.
    maybeRaw = tiff;
    return png || jpeg || tiff;
}

int printPictureInfo(const std::string& path, bool json) {
    PictureFacts facts;
    if (!readFacts(path, facts)) {
        std::fprintf(stderr, "rawmill: %s: not a readable %s picture\n", path.c_str(),
                     facts.format.c_str());
        return kExitFailure;
    }
    RecordedDevelopment recorded;
    std::string ignored;
    // A picture without a readable development record is still a success. The reason is dropped,
    // and the printers get a null pointer, which the text form shows as "none" and the JSON form
    // by leaving the member out.
    const bool developed = readRecordedDevelopment(path, recorded, ignored);
    json ? printJson(facts, developed ? &recorded : nullptr)
         : printText(facts, developed ? &recorded : nullptr);
    return 0;
}

}  // namespace rawmill_tool
