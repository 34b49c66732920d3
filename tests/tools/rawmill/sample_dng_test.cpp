// `rawmill sample --dng`: the mosaic written as a DNG, read back through libtiff as other RAW
// developers read it.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rawwriter/scenes.h"
#include "tool_runner.h"

namespace rawmill_tool_test {
namespace {

struct DngContents {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, photometric = 0, compression = 0;
    std::vector<uint8_t> cfaPattern;
    std::vector<uint16_t> samples;
};

DngContents readDng(const std::string& path) {
    DngContents d;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) {
        ADD_FAILURE() << "libtiff cannot open " << path;
        return d;
    }
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &d.bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &d.compression);
    uint16_t cfaCount = 0;
    uint8_t* cfa = nullptr;
    if (TIFFGetField(tif, TIFFTAG_CFAPATTERN, &cfaCount, &cfa) == 1 && cfa != nullptr) {
        d.cfaPattern.assign(cfa, cfa + cfaCount);
    }
    const tmsize_t stripBytes = TIFFStripSize(tif);
    std::vector<uint16_t> strip(static_cast<size_t>(stripBytes) / 2);
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, strip.data(), stripBytes);
        if (got < 0) {
            ADD_FAILURE() << "strip " << s << " unreadable";
            break;
        }
        d.samples.insert(d.samples.end(), strip.begin(), strip.begin() + got / 2);
    }
    TIFFClose(tif);
    return d;
}

TEST(SampleDngTest, HoldsTheSameMosaicAsTheRawContainer) {
    ScratchFolder scratch;
    const std::string path = scratch.file("noise.dng");
    const ToolRun run =
        runTool(scratch, {"sample", path, "--scene", "noise", "--size", "66x50", "--dng"});
    ASSERT_EQ(run.status, 0) << run.err;

    const DngContents d = readDng(path);
    EXPECT_EQ(d.width, 66u);
    EXPECT_EQ(d.height, 50u);
    EXPECT_EQ(d.bits, 16);
    EXPECT_EQ(d.compression, COMPRESSION_NONE);
    EXPECT_EQ(d.photometric, 32803);  // colour filter array
    // Red at even line and column, blue at odd line and column, as the mosaic lays them out.
    EXPECT_EQ(d.cfaPattern, (std::vector<uint8_t>{0, 1, 1, 2}));
    // The very samples the container of the same scene holds (the scene is seeded the same).
    EXPECT_EQ(d.samples, rawwriter::seededNoise(66, 50, 1).samples);
}

}  // namespace
}  // namespace rawmill_tool_test
