/*
 * Encodes synthetic mosaics into raw files, decodes them with both the table and the tree method,
 * and compares the plane with the samples that went in. Options must be complete before
 * makePicture runs, because it gives them to the writer and also copies the table set and start
 * values into the properties the decoder reads. expectedPlane keeps whole blocks of 64 samples and
 * puts 0 after them. Further tests check the sizes of plane writes, the line reports and reads
 * that end at awkward bytes.
 */
#include <gtest/gtest.h>

#include "input/decoder.h"
#include "rawdev/input/decoder_pictures.h"

namespace rawmill {
namespace {

using namespace testing;

// ---- Round trips -------------------------------------------------------------------------

struct RoundTrip {
    // Becomes the suffix of the test name, so each row needs a different one made of letters and
    // digits.
    const char* name;
    uint16_t width, height;
    uint32_t tableSet;
    // The two are added to give the start of the coded data: 1000 and 234 mean byte 1234 of the
    // coded area.
    uint32_t start1, start2;
};

class DecoderRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(DecoderRoundTripTest, DecodesWhatTheWriterEncoded) {
    const RoundTrip& c = GetParam();
    ContainerOptions options;
    options.encode.tableSet = c.tableSet;
    options.startValue1 = c.start1;
    options.startValue2 = c.start2;
    for (const Mosaic& mosaic :
         {noise(c.width, c.height, 7 + c.width), rawwriter::greyRamp(c.width, c.height),
          rawwriter::colourPatches(c.width, c.height),
          rawwriter::edgesAndLines(c.width, c.height)}) {
        const Picture p = makePicture(mosaic, options);
        for (DecodeMethod method : kMethods) {
            const Decoded d = decode(p, method);
            ASSERT_EQ(d.result, 0) << methodName(method);
            EXPECT_EQ(d.plane, expectedPlane(mosaic)) << methodName(method);
        }
    }
}

// The shapes differ in what follows the last whole block. 64 x 9 is 576 samples, nine blocks and
// no tail; 100 x 37 is 3700, 57 blocks and 52 zeros; 5 x 7 is 35, less than one block, so the
// whole plane must read 0.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DecoderRoundTripTest,
    ::testing::Values(
        RoundTrip{"SetAWidth64", 64, 9, 0, 0, 0}, RoundTrip{"SetBWidth64", 64, 9, 1, 0, 0},
        RoundTrip{"SetCWidth64", 64, 9, 2, 0, 0}, RoundTrip{"SetAWidth100", 100, 37, 0, 0, 0},
        RoundTrip{"SetBWidth100", 100, 37, 1, 0, 0}, RoundTrip{"SetCWidth100", 100, 37, 7, 0, 0},
        RoundTrip{"Width6NotMultipleOfFour", 6, 50, 0, 0, 0},
        RoundTrip{"Width130WithTail", 130, 31, 2, 0, 0},
        RoundTrip{"LargerThanOneChunk", 640, 420, 1, 0, 0},
        RoundTrip{"StartInsideFirstChunk", 200, 60, 0, 1000, 234},
        RoundTrip{"SmallerThanOneBlock", 5, 7, 0, 0, 0}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

TEST(DecoderTest, WritesFullBuffersOf6400Samples) {
    const Mosaic mosaic = noise(160, 100, 3);  // 16,000 samples: 6400 + 6400 + 3200
    const Decoded d = decode(makePicture(mosaic));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.writeSizes, (std::vector<uint32_t>{12800, 12800, 6400}));
}

// 160 x 100 is written as 6400 + 6400 + 3200 samples: 40, 80 and then all 100 lines.
TEST(DecoderTest, ReportsWholeLinesAsTheyReachThePlane) {
    const Mosaic mosaic = noise(160, 100, 3);
    const Picture p = makePicture(mosaic);
    const std::vector<uint16_t> expected = expectedPlane(mosaic);
    for (DecodeMethod method : kMethods) {
        ByteStream source(p.file);
        ByteStream plane;
        // The plane starts empty instead of pre-filled, so its size at each report shows what has
        // been written by then.
        plane.growable = true;
        std::vector<uint32_t> reported;
        const LinesDecoded linesDecoded = [&](uint32_t lines) {
            reported.push_back(lines);
            // The reported lines are final when they are reported.
            const std::vector<uint16_t> now = plane.samples();
            // This check must come before the comparison, which would otherwise read past the end
            // of a short plane. A failing ASSERT leaves only this lambda, not the test.
            ASSERT_GE(now.size(), size_t{lines} * 160);
            EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + lines * 160, now.begin()));
        };
        ASSERT_EQ(decodeSensorData(source.get(), p.geometry, p.properties, plane.get(), method,
                                   linesDecoded),
                  0);
        EXPECT_EQ(reported, (std::vector<uint32_t>{40, 80, 100})) << methodName(method);
    }
    // A plane write smaller than a line reports nothing until a line is whole; the undecoded
    // tail completes the last line.
    const Mosaic wide = noise(6500, 2, 5);  // 13,000 samples: 6400, 6400, 200 (136 zeros)
    const Picture w = makePicture(wide);
    ByteStream source(w.file);
    ByteStream plane;
    std::vector<uint32_t> reported;
    // After 6400 samples no line of 6500 is complete, after 12,800 one is, and after 13,000 both
    // are: three writes, two reports.
    ASSERT_EQ(
        decodeSensorData(source.get(), w.geometry, w.properties, plane.get(), DecodeMethod::Table,
                         [&](uint32_t lines) { reported.push_back(lines); }),
        0);
    EXPECT_EQ(reported, (std::vector<uint32_t>{1, 2}));
}

TEST(DecoderTest, SamplesAfterTheLastWholeBlockAreWrittenAsZero) {
    const Mosaic mosaic = noise(10, 10, 4);  // 100 samples: one block and 36 left over
    const Decoded d = decode(makePicture(mosaic));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.writeSizes, (std::vector<uint32_t>{200}));
    EXPECT_EQ(d.plane, expectedPlane(mosaic));
}

TEST(DecoderTest, ChunkSizeAndShortReadsDoNotChangeTheResult) {
    // Small chunks put every byte, 0xFF and stuffing byte once at a chunk end.
    ContainerOptions options;
    options.encode.stuffing = 0xFF;  // a stuffing byte that would look like a marker if read
    const Mosaic mosaic = noise(96, 24, 11);
    const Picture p = makePicture(mosaic, options);
    for (uint32_t limit : {1u, 2u, 3u, 5u, 64u, 65535u}) {
        for (DecodeMethod method : kMethods) {
            const Decoded d =
                decode(p.file, p.properties, p.geometry, method, [&](ByteStream& s, ByteStream&) {
                    s.maxReadFromCall = 2;  // the low bits still arrive in one read
                    s.maxRead = limit;
                });
            ASSERT_EQ(d.result, 0) << "limit " << limit << " " << methodName(method);
            EXPECT_EQ(d.plane, expectedPlane(mosaic)) << "limit " << limit;
        }
    }
}

// Places the first 0xFF of the coded data at the last byte of the first chunk, so that its
// stuffing byte is the first byte of the second chunk.
TEST(DecoderTest, StuffingByteAtChunkEndIsSkipped) {
    for (uint8_t stuffing : {uint8_t{0x00}, uint8_t{0xFF}}) {
        ContainerOptions options;
        options.encode.stuffing = stuffing;
        const Mosaic mosaic = noise(256, 64, 21);
        // The probe, with start 0, only shows where the first 0xFF falls; the same mosaic is then
        // built again with a shifted start.
        const Picture probe = makePicture(mosaic, options);
        const auto begin = probe.file.begin() + probe.layout.codedOffset;
        const auto ff = std::find(begin, probe.file.end(), 0xFF);
        ASSERT_NE(ff, probe.file.end());
        const uint32_t at = static_cast<uint32_t>(ff - begin);
        ASSERT_LT(at, kCodedChunkSize);
        // If the first 0xFF is at 10, the start becomes the chunk size minus 11, which moves that
        // byte to the chunk size minus 1. The check above keeps this unsigned subtraction from
        // wrapping.
        options.startValue1 = kCodedChunkSize - 1 - at;
        const Picture p = makePicture(mosaic, options);
        // Confirms the layout before decoding; with the 0xFF anywhere else the test could pass
        // without a chunk ending there.
        ASSERT_EQ(p.file[p.layout.codedOffset + kCodedChunkSize - 1], 0xFF);
        ASSERT_EQ(p.file[p.layout.codedOffset + kCodedChunkSize], stuffing);
        for (DecodeMethod method : kMethods) {
            const Decoded d = decode(p, method);
            ASSERT_EQ(d.result, 0) << methodName(method) << " stuffing " << int(stuffing);
            EXPECT_EQ(d.plane, expectedPlane(mosaic)) << methodName(method);
        }
    }
}
}  // namespace
}  // namespace rawmill
