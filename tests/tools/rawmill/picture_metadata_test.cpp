// What surrounds a developed picture's pixels: its colour profile, the development it records,
// and the JPEG encoder, read back with LittleCMS, libpng, libtiff, libjpeg, exiv2 and ImageMagick.

#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <sys/stat.h>
#include <cstdio>

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "picture_files.h"
#include "tool_runner.h"

namespace rawmill_tool_test {
namespace {

// Develops a small synthetic RAW through the command line and reads the results back with
// independent libraries and commands. The fixture makes scene.raw at this size for each test, and
// rowsOf develops it into plain rows that serve as the expected pixels for the other formats.
// pngColour, tiffColour and decodeJpeg pull out the colour description, which expectProfileOf
// compares with known colours. The recorded development is checked through exiv2, through the
// tool's own info command, and by developing again from it with --params-from.
constexpr uint32_t kWidth = 192, kHeight = 128;

// What a picture says about its colours.
struct ColourChunks {
    std::vector<uint8_t> icc;
    bool srgbChunk = false;
    uint32_t gammaTimes100000 = 0;  // PNG gAMA; 0 when absent
    bool chromaticities = false;    // PNG cHRM
};

// Reads the chunks ahead of the image data and no pixels. A file that cannot be opened gives the
// same empty result as a picture without any colour description, so a test that expects absence
// must also establish that the picture exists.
ColourChunks pngColour(const std::string& path) {
    ColourChunks c;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return c;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value. The reading is then
    // skipped and control goes on to the cleanup below, which both paths share.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, in);
        png_read_info(png, info);
        png_charp name = nullptr;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        int compression = 0, intent = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0) {
            // The profile's memory belongs to libpng's info structure, so it is copied before that
            // structure is destroyed.
            c.icc.assign(profile, profile + length);
        }
        c.srgbChunk = png_get_sRGB(png, info, &intent) != 0;
        png_fixed_point gamma = 0;
        if (png_get_gAMA_fixed(png, info, &gamma) != 0) {
            c.gammaTimes100000 = uint32_t(gamma);
        }
        c.chromaticities = png_get_valid(png, info, PNG_INFO_cHRM) != 0;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return c;
}

ColourChunks tiffColour(const std::string& path) {
    ColourChunks c;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        return c;
    }
    uint32_t length = 0;
    void* data = nullptr;
    // libtiff keeps ownership of the data it points to, so the bytes are copied before TIFFClose.
    // Without the tag `icc` stays empty.
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &data) == 1) {
        c.icc.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    }
    TIFFClose(tiff);
    return c;
}

// `manager` has to stay the first member: libjpeg passes back a pointer to it, and the error
// handler in decodeJpeg casts that pointer to JpegErrors to reach `jump`.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// A decoded JPEG; its profile and the sampling of its first component with it.
struct JpegPicture {
    Picture picture;
    std::vector<uint8_t> icc;
    int horizontalSampling = 0, verticalSampling = 0;
};

JpegPicture decodeJpeg(const std::vector<uint8_t>& bytes) {
    JpegPicture out;
    jpeg_decompress_struct jpeg{};
    JpegErrors errors{};
    jpeg.err = jpeg_std_error(&errors.manager);
    // libjpeg's default handler ends the whole process. This one returns control to the setjmp
    // below, so a bad picture fails one test. It is set after jpeg_std_error, which fills in every
    // handler and would overwrite it.
    errors.manager.error_exit = [](j_common_ptr j) {
        std::longjmp(reinterpret_cast<JpegErrors*>(j->err)->jump, 1);
    };
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&jpeg);
        ADD_FAILURE() << "not a JPEG libjpeg reads";
        return JpegPicture{};
    }
    jpeg_create_decompress(&jpeg);
    jpeg_mem_src(&jpeg, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // The profile travels in APP2 markers, which libjpeg discards unless told to keep them before
    // the header is read. 0xFFFF is the largest length a marker can have, so none is cut short.
    jpeg_save_markers(&jpeg, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&jpeg, TRUE);
    JOCTET* icc = nullptr;
    unsigned int iccBytes = 0;
    // Joins the profile from its saved markers into a buffer from malloc, which the caller has to
    // free.
    if (jpeg_read_icc_profile(&jpeg, &icc, &iccBytes)) {
        out.icc.assign(icc, icc + iccBytes);
        std::free(icc);
    }
    // Component 0 is the brightness. Its factors are relative to those of the colour components: 2
    // beside their 1 means one colour sample for two brightness samples in that direction.
    out.horizontalSampling = jpeg.comp_info[0].h_samp_factor;
    out.verticalSampling = jpeg.comp_info[0].v_samp_factor;
    // The output format has to be chosen after the header is read, which sets a default, and
    // before decompression starts, which fixes it.
    jpeg.out_color_space = JCS_RGB;
    jpeg_start_decompress(&jpeg);
    out.picture.width = jpeg.output_width;
    out.picture.height = jpeg.output_height;
    out.picture.bits = 8;
    std::vector<uint8_t> row(size_t{jpeg.output_width} * 3);
    while (jpeg.output_scanline < jpeg.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&jpeg, &r, 1);
        out.picture.samples.insert(out.picture.samples.end(), row.begin(), row.end());
    }
    jpeg_finish_decompress(&jpeg);
    jpeg_destroy_decompress(&jpeg);
    return out;
}

std::vector<uint8_t> bytesOf(const std::string& path) {
    const std::string text = readText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The rows of `bin` as a JPEG made here with libjpeg's own defaults at `quality`, full chroma.
std::vector<uint8_t> referenceJpeg(const std::string& rows, uint32_t width, int quality) {
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and may replace it as the picture grows. `buffer` and `size`
    // are final only after jpeg_finish_compress, and the memory is then freed here.
    jpeg_mem_dest(&jpeg, &buffer, &size);
    jpeg.image_width = width;
    // For 192-pixel rows of 576 bytes, 73728 bytes make 128 rows. The input must be 8-bit RGB.
    jpeg.image_height = uint32_t(rows.size() / (3 * width));
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. Quality and sampling
    // come afterwards because this call would overwrite them.
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, quality, TRUE);
    for (int c = 0; c < 3; ++c) {
        // libjpeg's default halves the colour resolution in both directions. Equal factors for all
        // three components keep it full.
        jpeg.comp_info[c].h_samp_factor = jpeg.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<uint8_t> row(size_t{width} * 3);
    for (size_t y = 0; y < jpeg.image_height; ++y) {
        std::memcpy(row.data(), rows.data() + y * row.size(), row.size());
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&jpeg, &r, 1);
    }
    jpeg_finish_compress(&jpeg);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&jpeg);
    std::free(buffer);
    return out;
}

// What a command printed on standard output and standard error.
std::string commandOutput(const std::string& command) {
    std::string out;
    // Standard error is merged in so that callers can search for warnings too. The exit status is
    // not passed on: if a program is missing, the shell's complaint appears in the returned text,
    // and from there in the failure messages.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, n);
    }
    pclose(pipe);
    return out;
}

using Xyz = std::array<double, 3>;

// Device RGB through `profile` into the D50 connection space, as a colour-managed reader does.
Xyz throughProfile(cmsHPROFILE profile, std::array<uint8_t, 3> rgb) {
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_8, xyz, TYPE_XYZ_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsCIEXYZ out{};
    // Without a transform the result stays 0, 0, 0, which is far from the white that
    // expectProfileOf looks for. The caller keeps ownership of `profile`.
    if (t != nullptr) {
        cmsDoTransform(t, rgb.data(), &out, 1);
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(xyz);
    return {out.X, out.Y, out.Z};
}

// A line of `exiv2 -pa` that gives `key` the value `value`.
bool hasEntry(const std::string& listing, const std::string& key, const std::string& value) {
    // The space after the key rules out longer keys that begin the same way, and the line-start
    // check rules out a match inside other text. The value must end the line after two spaces, so
    // looking for "1" accepts neither "11" nor "quality 1". A missing entry is reported here
    // together with the whole listing, and the return value lets the caller's expectation fail as
    // well.
    size_t at = 0;
    while ((at = listing.find(key + " ", at)) != std::string::npos) {
        if (at == 0 || listing[at - 1] == '\n') {
            // On a last line without a newline `end` is npos, and substr then stops at the end of
            // the listing.
            const size_t end = listing.find('\n', at);
            const std::string line = listing.substr(at, end - at);
            if (line.size() >= value.size() + 2 &&
                line.compare(line.size() - value.size() - 2, std::string::npos, "  " + value) ==
                    0) {
                return true;
            }
        }
        ++at;
    }
    ADD_FAILURE() << key << " = " << value << " not in\n" << listing;
    return false;
}

std::string profileDescription(cmsHPROFILE profile) {
    // Zeroed, so a profile without a description gives an empty string. Longer descriptions are
    // cut to 255 characters.
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    return text;
}

// The rows of the table check one another. The X values of the sRGB primaries add up to white's,
// 0.4361 + 0.3851 + 0.1431 = 0.9643, and the grey is white scaled by its Y: 0.2159 * 0.9642 =
// 0.2082.
struct KnownColour {
    std::array<uint8_t, 3> rgb;
    Xyz srgb, wide;  // published D50 values of the two spaces
};
// The primaries are the colorant tags of the published profiles; white is D50; the grey's Y is
// sRGB's curve and 563/256 at 128.
const KnownColour kKnownColours[] = {
    {{255, 0, 0}, {0.4361, 0.2225, 0.0139}, {0.6097, 0.3111, 0.0195}},
    {{0, 255, 0}, {0.3851, 0.7169, 0.0971}, {0.2053, 0.6257, 0.0609}},
    {{0, 0, 255}, {0.1431, 0.0606, 0.7141}, {0.1492, 0.0632, 0.7446}},
    {{255, 255, 255}, {0.9642, 1.0, 0.8249}, {0.9642, 1.0, 0.8249}},
    {{128, 128, 128}, {0.2082, 0.2159, 0.1781}, {0.2117, 0.2196, 0.1811}},
};

// The profile is the one the colour space calls for: its name and the colours it gives.
void expectProfileOf(const std::vector<uint8_t>& icc, int colourSpace) {
    // An ICC header is 128 bytes long and starts with the profile's size, high byte first, so the
    // reads below stay inside the data. A failed assertion leaves this function only, and the
    // calling test goes on.
    ASSERT_GE(icc.size(), 128u);
    // Exactly the profile: as long as its header says.
    EXPECT_EQ(icc.size(),
              size_t{icc[0]} << 24 | size_t{icc[1]} << 16 | size_t{icc[2]} << 8 | icc[3]);
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    const std::string name = profileDescription(profile);
    EXPECT_NE(name.find(colourSpace == 1 ? "Rawmill wide RGB" : "Rawmill sRGB"), std::string::npos)
        << name;
    // The tolerance of 0.003 still tells the two tone curves apart: at 128 they give Y 0.2159 and
    // 0.2196, which differ by 0.0037.
    for (const KnownColour& k : kKnownColours) {
        const Xyz got = throughProfile(profile, k.rgb);
        const Xyz& want = colourSpace == 1 ? k.wide : k.srgb;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got[size_t(i)], want[size_t(i)], 0.003)
                << int(k.rgb[0]) << "," << int(k.rgb[1]) << "," << int(k.rgb[2]) << " [" << i
                << "]";
        }
    }
    cmsCloseProfile(profile);
}

class PictureMetadataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        raw = makeSample(scratch, "scene.raw",
                         std::to_string(kWidth) + "x" + std::to_string(kHeight));
        ASSERT_FALSE(raw.empty());
    }
    // The rows of a development, exactly as delivered.
    std::string rowsOf(const std::string& input, std::vector<std::string> options) {
        // Successive calls overwrite the same file, so the bytes are returned by value. The status
        // check is an EXPECT because a function that returns a value cannot use ASSERT.
        const std::string bin = scratch.file("rows.bin");
        std::vector<std::string> args = {"develop", input, "-o", bin, "-q"};
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = runTool(scratch, args);
        EXPECT_EQ(run.status, 0) << run.err;
        return readText(bin);
    }
    ScratchFolder scratch;
    std::string raw;
};

TEST_F(PictureMetadataTest, EveryFormatCarriesItsProfileAndTheDevelopmentBesideUnchangedPixels) {
    struct Case {
        const char* format;
        int bits;
        int colourSpace;
    };
    // JPEG appears at 8 bits only, since the tool refuses 16 for it, as
    // RefusalsAreClearAndLeaveNoFile checks.
    const Case cases[] = {{"png", 8, 0},  {"png", 8, 1},  {"png", 16, 0},  {"png", 16, 1},
                          {"tiff", 8, 0}, {"tiff", 8, 1}, {"tiff", 16, 0}, {"tiff", 16, 1},
                          {"jpg", 8, 0},  {"jpg", 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.format << " " << c.bits << " bits, colour space " << c.colourSpace);
        // The same options go to both runs, so any difference in the pixels comes from the file
        // format and not from the development.
        const std::vector<std::string> options = {"--bits", std::to_string(c.bits),
                                                  "--colour-space", std::to_string(c.colourSpace)};
        const std::string rows = rowsOf(raw, options);
        const std::string out = scratch.file(std::string("picture.") + c.format);
        std::vector<std::string> args = {"develop", raw, "-o", out};
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = runTool(scratch, args);
        ASSERT_EQ(run.status, 0) << run.err;

        const std::string format = c.format;
        if (format == "jpg") {
            const JpegPicture written = decodeJpeg(bytesOf(out));
            // The files themselves differ, because the tool's JPEG also carries a profile and a
            // record. Both are therefore decoded by the same code and compared as samples. 92 is
            // the quality the tool uses when none is given.
            const JpegPicture reference = decodeJpeg(referenceJpeg(rows, kWidth, 92));
            EXPECT_EQ(written.picture.width, kWidth);
            EXPECT_TRUE(written.picture.samples == reference.picture.samples);
            expectProfileOf(written.icc, c.colourSpace);
        } else {
            const Picture read = format == "png" ? readPng(out) : readTiff(out);
            const Picture delivered = fromRows(rows, kWidth, c.bits);
            EXPECT_EQ(read.bits, c.bits);
            EXPECT_EQ(read.height, delivered.height);
            EXPECT_TRUE(read.samples == delivered.samples);
        }
        if (format == "png") {
            const ColourChunks chunks = pngColour(out);
            // sRGB has PNG's own chunk, and then no iCCP may stand beside it.
            EXPECT_EQ(chunks.srgbChunk, c.colourSpace == 0);
            EXPECT_EQ(chunks.icc.empty(), c.colourSpace == 0);
            // The gamma is stored times 100000 and rounded: 100000 / 2.2 gives 45455 for sRGB, and
            // 100000 * 256 / 563 gives 45471 for the wide space.
            EXPECT_EQ(chunks.gammaTimes100000, c.colourSpace == 0 ? 45455u : 45471u);
            EXPECT_TRUE(chunks.chromaticities);
            if (c.colourSpace == 1) {
                expectProfileOf(chunks.icc, 1);
            }
        } else if (format == "tiff") {
            expectProfileOf(tiffColour(out).icc, c.colourSpace);
        }

        const std::string exiv2 = commandOutput("exiv2 -pa " + quoted(out));
        const std::string colourSpace = std::to_string(c.colourSpace);
        EXPECT_TRUE(hasEntry(exiv2, "Exif.Image.Software", "rawmill " RAWMILL_TEST_VERSION));
        // hasEntry wants the value directly after two spaces, so a recorded path with folders
        // would not match: the record holds the bare file name.
        EXPECT_TRUE(hasEntry(exiv2, "Xmp.rawmill.SourceFile", "scene.raw"));
        EXPECT_TRUE(hasEntry(exiv2, "Xmp.rawmill.Used/rawmill:ColourSpace", colourSpace));
        EXPECT_TRUE(hasEntry(exiv2, "Xmp.rawmill.Given/rawmill:Bits", std::to_string(c.bits)));
        // Exif has a code for sRGB, 1, and one for uncalibrated, 65535. exiv2 prints them as
        // words, while ImageMagick shows the numbers checked further down.
        EXPECT_TRUE(
            hasEntry(exiv2, "Exif.Photo.ColorSpace", c.colourSpace == 1 ? "Uncalibrated" : "sRGB"));
        EXPECT_TRUE(hasEntry(exiv2, "Exif.Photo.PixelXDimension", "192"));

        const std::string identify = commandOutput("identify -verbose " + quoted(out));
        EXPECT_NE(identify.find("Profile-xmp:"), std::string::npos) << identify;
        // ImageMagick's complaints about malformed metadata go to standard error, which
        // commandOutput merges into this text.
        EXPECT_EQ(identify.find("warning"), std::string::npos) << identify;
        if (format == "tiff") {
            EXPECT_NE(identify.find("tiff:software: rawmill"), std::string::npos) << identify;
            EXPECT_NE(identify.find("exif:PixelYDimension: 128"), std::string::npos) << identify;
        } else {
            EXPECT_NE(identify.find(std::string("exif:ColorSpace: ") +
                                    (c.colourSpace == 1 ? "65535" : "1")),
                      std::string::npos)
                << identify;
        }
        if (c.colourSpace == 1) {
            EXPECT_NE(identify.find("icc:description: Rawmill wide RGB"), std::string::npos)
                << identify;
        }
    }
}

TEST_F(PictureMetadataTest, NoProfileLeavesEveryColourDescriptionOutAndTheRecordIn) {
    for (const char* format : {"png", "tiff", "jpg"}) {
        for (const char* colourSpace : {"0", "1"}) {
            SCOPED_TRACE(::testing::Message() << format << " colour space " << colourSpace);
            const std::string out = scratch.file(std::string("bare.") + format);
            const ToolRun run = runTool(scratch, {"develop", raw, "-o", out, "--colour-space",
                                                  colourSpace, "--no-profile"});
            ASSERT_EQ(run.status, 0) << run.err;
            const std::string f = format;
            // Apart from the profile, the fields are filled by pngColour alone. For TIFF and JPEG
            // they keep their defaults, and the profile is what the checks below are about.
            const ColourChunks chunks = f == "png"    ? pngColour(out)
                                        : f == "tiff" ? tiffColour(out)
                                                      : ColourChunks{decodeJpeg(bytesOf(out)).icc};
            EXPECT_TRUE(chunks.icc.empty());
            EXPECT_FALSE(chunks.srgbChunk);
            EXPECT_EQ(chunks.gammaTimes100000, 0u);
            EXPECT_FALSE(chunks.chromaticities);
            // Finding the record also proves that the picture exists and can be read, which the
            // empty results above could not show by themselves.
            EXPECT_NE(commandOutput("exiv2 -pa " + quoted(out)).find("Xmp.rawmill.Used"),
                      std::string::npos);
        }
    }
}

TEST_F(PictureMetadataTest, ParamsFromRepeatsTheRecordedDevelopmentByteForByte) {
    // A different size and pattern, so reusing anything derived from the first RAW's pixels or
    // dimensions would show up in the rows.
    const std::string other = makeSample(scratch, "other.raw", "128x96", "ramp");
    ASSERT_FALSE(other.empty());
    struct Case {
        const char* format;
        std::vector<std::string> options;
    };
    // Between them the cases give the white balance as the camera's own, a temperature, a grey
    // point and explicit gains, and they cover all three formats that carry a record.
    const Case cases[] = {
        {"jpg", {}},
        {"png", {"--tone", "1", "--white-balance", "kelvin:5200", "--sharpness", "off"}},
        {"tiff", {"--white-balance", "grey:10,10", "--colour-space", "1", "--mode", "quick"}},
        {"png",
         {"--white-balance", "gains:1500,1024,1024,1800", "--bits", "16", "--median", "off",
          "--exposure", "-5", "--processing", "standard"}},
        {"jpg", {"--mode", "small", "--hue", "2", "--colour", "-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.format << " " << ::testing::PrintToString(c.options));
        const std::string picture = scratch.file(std::string("recorded.") + c.format);
        std::vector<std::string> args = {
            "develop", raw, "-o", picture, "--dump-params", scratch.file("first.rec")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolRun run = runTool(scratch, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string direct = rowsOf(raw, c.options);
        const std::string directOther = rowsOf(other, c.options);

        const std::string again = scratch.file("again.bin");
        run = runTool(scratch, {"develop", raw, "--params-from", picture, "-o", again,
                                "--dump-params", scratch.file("again.rec")});
        ASSERT_EQ(run.status, 0) << run.err;
        // The new output is a .bin while the record came from a picture, so the format of the
        // recorded picture is not taken over. The rows must match those of a direct run with the
        // original options.
        EXPECT_TRUE(readText(again) == direct);
        EXPECT_TRUE(readText(scratch.file("again.rec")) == readText(scratch.file("first.rec")));

        // Another RAW developed the same way.
        run = runTool(scratch, {"develop", other, "--params-from", picture, "-o", again});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(readText(again) == directOther);
    }
    // A mode or depth given beside the recorded development is the one used.
    const std::string deep = scratch.file("deep.png");
    ASSERT_EQ(runTool(scratch, {"develop", raw, "-o", deep, "--bits", "16", "--tone", "2"}).status,
              0);
    // The record says 16 bits and tone 2. With --bits 8 beside it the depth changes and the tone
    // stays, so the rows equal those of a plain 8-bit run with --tone 2.
    const ToolRun run = runTool(scratch, {"develop", raw, "--params-from", deep, "--bits", "8",
                                          "-o", scratch.file("s.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readText(scratch.file("s.bin")) == rowsOf(raw, {"--tone", "2"}));
}

TEST_F(PictureMetadataTest, RefusalsAreClearAndLeaveNoFile) {
    // A 16-bit picture, so its record cannot be repeated into a JPEG.
    const std::string plain = scratch.file("plain.png");
    ASSERT_EQ(runTool(scratch, {"develop", raw, "-o", plain, "--bits", "16"}).status, 0);
    // PPM output carries no recorded development, so there is nothing for --params-from to take.
    const std::string unrecorded = scratch.file("unrecorded.ppm");
    ASSERT_EQ(runTool(scratch, {"develop", raw, "-o", unrecorded}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::string out = scratch.file("refused.jpg");
    // A pipe would block a reader for good.
    const std::string pipe = scratch.file("pipe.png");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Status 2 marks a conflict visible in the command line alone. Status 1 marks one that shows
    // up when the named file is examined, such as the 16-bit record inside plain.png. The
    // qualities 0 and 101 lie just outside the accepted range of 1 to 100.
    const Case cases[] = {
        {{"develop", raw, "-o", out, "--bits", "16"}, 2, "JPEG holds 8-bit samples only"},
        {{"develop", raw, "--format", "jpeg", "--bits", "16", "--out-dir", scratch.file("")},
         2,
         "JPEG holds 8-bit samples only"},
        {{"develop", raw, "-o", out, "--quality", "0"}, 2, "--quality takes a JPEG quality"},
        {{"develop", raw, "-o", out, "--quality", "101"}, 2, "--quality takes a JPEG quality"},
        {{"develop", raw, "-o", out, "--params-from", plain, "--tone", "1"}, 2, "--params-from"},
        {{"develop", raw, "-o", out, "--params-from", plain}, 1, "records a 16-bit development"},
        {{"develop", raw, "-o", out, "--params-from", unrecorded}, 1, "unrecorded.ppm"},
        {{"develop", raw, "-o", out, "--params-from", raw}, 1, "scene.raw"},
        {{"develop", raw, "-o", out, "--params-from", scratch.file("absent.png")}, 1, "absent.png"},
        {{"develop", raw, "-o", out, "--params-from", pipe}, 1, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ToolRun run = runTool(scratch, c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        // The case with --out-dir names its output after the input, so this is where its file
        // would have appeared.
        EXPECT_FALSE(std::filesystem::exists(scratch.file("scene.jpg")));
    }
}

TEST_F(PictureMetadataTest, JpegQualityChoosesTheChromaSampling) {
    struct Case {
        const char* quality;
        int sampling;  // of the brightness component; 1 keeps full colour
    };
    // The switch lies between 90 and 89. After the default, the qualities must stay in falling
    // order, because each file is expected to be smaller than the one before.
    const Case cases[] = {{nullptr, 1}, {"100", 1}, {"90", 1}, {"89", 2}, {"50", 2}, {"1", 2}};
    const std::string rows = rowsOf(raw, {});
    // The largest value, so the first explicit quality, 100, passes the size comparison. The
    // default run neither uses nor changes it.
    size_t previousSize = SIZE_MAX;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality == nullptr ? "default" : c.quality);
        std::vector<std::string> args = {"develop", raw,         "--format",
                                         "jpeg",    "--out-dir", scratch.file("")};
        if (c.quality != nullptr) {
            args.insert(args.end(), {"--quality", c.quality});
        }
        const ToolRun run = runTool(scratch, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<uint8_t> bytes = bytesOf(scratch.file("scene.jpg"));
        const JpegPicture read = decodeJpeg(bytes);
        // A factor of 2 in both directions leaves one colour sample for each block of 2 x 2
        // pixels.
        EXPECT_EQ(read.horizontalSampling, c.sampling);
        EXPECT_EQ(read.verticalSampling, c.sampling);
        if (c.quality == nullptr) {
            EXPECT_TRUE(read.picture.samples ==
                        decodeJpeg(referenceJpeg(rows, kWidth, 92)).picture.samples);
        } else {
            EXPECT_LT(bytes.size(), previousSize);
            previousSize = bytes.size();
        }
    }
}

TEST_F(PictureMetadataTest, RecordSaysWhatWasGivenAndWhatTheDevelopmentUsed) {
    const std::string picture = scratch.file("quick.png");
    const ToolRun run =
        runTool(scratch, {"develop", raw, "-o", picture, "--mode", "quick", "--bits", "16",
                          "--dump-params", scratch.file("record.bin"), "--tone", "-1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string record = readText(scratch.file("record.bin"));
    ASSERT_EQ(record.size(), 290u);
    std::string gains;
    for (size_t i = 0; i < 4; ++i) {
        int32_t g = 0;
        // The gains are four 32-bit integers at offsets 64, 68, 72 and 76 of the record, in the
        // machine's byte order. Taking them from the dump ties the JSON text to the values the
        // same run wrote, without fixing numbers here.
        std::memcpy(&g, record.data() + 64 + 4 * i, 4);
        gains += (i == 0 ? "" : ",") + std::to_string(g);
    }
    const ToolRun info = runTool(scratch, {"info", picture, "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    const std::string& j = info.out;
    // "given" repeats the options, with as-shot where none was set, while "used" holds what
    // as-shot came to. Tone shows the difference: it was given as -1 and reads -1 in both, but
    // Colour is as-shot in one and 0 in the other.
    for (const std::string& piece :
         {std::string("\"given\": {\"Mode\": \"quick\", \"Bits\": \"16\", \"WhiteBalance\": "
                      "\"as-shot\", \"Tone\": \"-1\", \"Colour\": \"as-shot\", \"Sharpness\": "
                      "\"as-shot\""),
          // The camera's settings of the sample: preset 0, levels 0; quick mode turns the
          // median and the sharpening off.
          "\"used\": {\"Mode\": \"quick\", \"Bits\": \"16\", \"WhiteBalance\": \"preset:0\", "
          "\"WhiteBalanceGains\": \"" +
              gains +
              "\", \"Tone\": \"-1\", \"Colour\": \"0\", \"Sharpness\": \"off\", \"Hue\": \"0\", "
              "\"ColourSpace\": \"0\", \"Median\": \"off\"",
          std::string("\"source\": \"scene.raw\""), std::string("\"bits\": 16"),
          std::string("\"colourSpace\": \"sRGB (sRGB chunk)\"")}) {
        EXPECT_NE(j.find(piece), std::string::npos) << piece << "\n" << j;
    }
}

TEST_F(PictureMetadataTest, InfoShowsColourSpaceTextRecordsAndTheDevelopment) {
    ToolRun run = runTool(scratch, {"info", raw});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("colour space:        word 1, develops as colour space 0 (sRGB)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  0x0805 rawwriter\n  0x080B rawwriter synthetic sensor\n"),
              std::string::npos)
        << run.out;

    for (const char* format : {"png", "tiff", "jpg"}) {
        SCOPED_TRACE(format);
        const std::string picture = scratch.file(std::string("wide.") + format);
        ASSERT_EQ(runTool(scratch, {"develop", raw, "-o", picture, "--colour-space", "1"}).status,
                  0);
        run = runTool(scratch, {"info", picture});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("size:                192 x 128, 8 bits per sample"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("colour space:        Rawmill wide RGB (Adobe RGB (1998) "
                               "compatible) (ICC profile, "),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("<rawmill:Used"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("recorded development: by rawmill "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("    ColourSpace        1\n"), std::string::npos) << run.out;
    }
    // A picture from elsewhere: its text, and no development.
    const std::string foreign = scratch.file("foreign.png");
    // ImageMagick writes this picture, so it has a text comment but none of the tool's own
    // metadata.
    commandOutput("convert -size 8x8 xc:red -set comment 'made elsewhere' " + quoted(foreign));
    run = runTool(scratch, {"info", foreign});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("made elsewhere"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("recorded development: none"), std::string::npos) << run.out;
    // A PNG signature takes 8 bytes and the header chunk 25, so 40 bytes end 7 bytes into the next
    // chunk. The file is still recognised as PNG, but reading it fails.
    writeText(scratch.file("cut.png"), readText(foreign).substr(0, 40));
    run = runTool(scratch, {"info", scratch.file("cut.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not a readable PNG picture"), std::string::npos) << run.err;
}

TEST_F(PictureMetadataTest, AFixedDateGivesTheSameBytesEveryTime) {
    setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
    const std::string first = scratch.file("first.jpg");
    const std::string second = scratch.file("second.jpg");
    // Both results are gathered before anything is asserted. An ASSERT that failed here would
    // return before unsetenv and leave the fixed date in place for later tests in this process.
    const bool made = runTool(scratch, {"develop", raw, "-o", first}).status == 0 &&
                      runTool(scratch, {"develop", raw, "-o", second}).status == 0;
    unsetenv("SOURCE_DATE_EPOCH");
    ASSERT_TRUE(made);
    // The two outputs have different names, so equal bytes also show that the output's name is not
    // recorded.
    EXPECT_TRUE(readText(first) == readText(second));
    // 1000000000 seconds after the start of 1970 is this moment in UTC.
    EXPECT_NE(commandOutput("exiv2 -pa " + quoted(first)).find("2001:09:09 01:46:40"),
              std::string::npos);
}

// Lab of 8-bit device RGB through `profile`.
cmsCIELab labOf(cmsHPROFILE profile, const uint8_t* rgb) {
    // The null argument selects the D50 white point. `rgb` must point to three bytes, and
    // `profile` stays open for the caller.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t =
        cmsCreateTransform(profile, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCIELab out{};
    cmsDoTransform(t, rgb, &out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    return out;
}

// The distance from the grey axis: a = 30 and b = 40 give 50, and a neutral colour gives 0.
double chroma(const cmsCIELab& lab) {
    return std::hypot(lab.a, lab.b);
}

TEST_F(PictureMetadataTest, AWideGamutPictureReachesSrgbThroughItsProfileStillSaturated) {
    const std::string picture = scratch.file("wide.png");
    ASSERT_EQ(runTool(scratch, {"develop", raw, "-o", picture, "--colour-space", "1"}).status, 0);
    const std::vector<uint8_t> icc = pngColour(picture).icc;
    const Picture pixels = readPng(picture);
    ASSERT_FALSE(icc.empty());
    cmsHPROFILE wide = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_NE(wide, nullptr);

    // The most saturated pixel of the colour patches, as the wide space means it.
    std::array<uint8_t, 3> best{};
    double bestChroma = 0;
    // Three samples make a pixel, so this looks at every seventh one, about 3500 of the 24576.
    // labOf builds a new transform on each call, which makes a full scan costly.
    for (size_t i = 0; i + 2 < pixels.samples.size(); i += 3 * 7) {
        // The narrowing loses nothing, because the picture was developed at the default depth of 8
        // bits.
        const std::array<uint8_t, 3> rgb = {uint8_t(pixels.samples[i]),
                                            uint8_t(pixels.samples[i + 1]),
                                            uint8_t(pixels.samples[i + 2])};
        if (const double c = chroma(labOf(wide, rgb.data())); c > bestChroma) {
            bestChroma = c;
            best = rgb;
        }
    }
    // The comparisons below are relative to this chroma and would say little about a nearly grey
    // pixel.
    ASSERT_GT(bestChroma, 40.0);

    cmsHTRANSFORM toSrgb =
        cmsCreateTransform(wide, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::array<uint8_t, 3> converted{};
    cmsDoTransform(toSrgb, best.data(), converted.data(), 1);
    cmsDeleteTransform(toSrgb);
    // The same patch seen three ways: through its own profile, converted to sRGB, and with its
    // unconverted numbers taken as sRGB.
    const cmsCIELab meant = labOf(wide, best.data());
    const cmsCIELab shown = labOf(srgb, converted.data());
    const cmsCIELab stripped = labOf(srgb, best.data());
    std::printf(
        "patch %d,%d,%d: chroma %.1f as meant, %.1f shown through the profile (sRGB "
        "%d,%d,%d), %.1f with the profile stripped (difference %.1f)\n",
        best[0], best[1], best[2], chroma(meant), chroma(shown), converted[0], converted[1],
        converted[2], chroma(stripped), cmsDeltaE(&meant, &stripped));
    // Through its profile the patch keeps its colour, up to what sRGB can show.
    EXPECT_GT(chroma(shown), 0.85 * chroma(meant));
    EXPECT_LT(cmsDeltaE(&meant, &shown), 0.25 * chroma(meant));
    // Taken for sRGB it would lose saturation visibly.
    EXPECT_LT(chroma(stripped), chroma(shown) - 5.0);
    EXPECT_GT(cmsDeltaE(&meant, &stripped), 5.0);
    cmsCloseProfile(wide);
    cmsCloseProfile(srgb);
}

}  // namespace
}  // namespace rawmill_tool_test
