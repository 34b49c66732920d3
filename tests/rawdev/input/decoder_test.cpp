#include "input/decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "buffers/block_allocator.h"
#include "buffers/temporary_name.h"
#include "buffers/work_buffer.h"
#include "input/black_level.h"
#include "input/border_fill.h"
#include "input/huffman_tables.h"
#include "rawdev/input/sensor_streams.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace rawmill {
namespace {

using rawwriter::ContainerOptions;
using rawwriter::Mosaic;
using testing::ByteStream;

constexpr DecodeMethod kMethods[] = {DecodeMethod::Table, DecodeMethod::Tree};

const char* methodName(DecodeMethod m) {
    return m == DecodeMethod::Table ? "table" : "tree";
}

// A picture as the decoder meets it: the file and the properties the reader would deliver.
struct Picture {
    std::vector<uint8_t> file;
    PictureProperties properties{};
    PlaneGeometry geometry{};
    rawwriter::ContainerLayout layout;
};

Picture makePicture(const Mosaic& mosaic, const ContainerOptions& options = {}) {
    Picture p;
    p.properties = rawwriter::defaultProperties(mosaic.width, mosaic.height);
    p.file = rawwriter::buildContainer(mosaic, p.properties, options, &p.layout);
    p.properties.decoderTable[0] = options.encode.tableSet;
    p.properties.decoderTable[1] = options.startValue1;
    p.properties.decoderTable[2] = options.startValue2;
    p.geometry = fullPlaneGeometry(p.properties.geometry);
    return p;
}

struct Decoded {
    int32_t result = -1;
    std::vector<uint16_t> plane;
    std::vector<uint32_t> writeSizes;
    uint32_t sourceOpens = 0, sourceCloses = 0, planeOpens = 0, planeCloses = 0;
};

// Decodes `file` into a plane pre-filled with 0xAAAA, so that unwritten samples show.
template <typename Configure>
Decoded decode(const std::vector<uint8_t>& file, const PictureProperties& properties,
               const PlaneGeometry& geometry, DecodeMethod method, Configure configure) {
    ByteStream source(file);
    ByteStream plane;
    plane.setSamples(
        std::vector<uint16_t>(size_t{geometry.sensorWidth()} * geometry.sensorHeight(), 0xAAAA));
    configure(source, plane);
    Decoded d;
    d.result = decodeSensorData(source.get(), geometry, properties, plane.get(), method);
    d.plane = plane.samples();
    d.writeSizes = plane.writeSizes;
    d.sourceOpens = source.opens;
    d.sourceCloses = source.closes;
    d.planeOpens = plane.opens;
    d.planeCloses = plane.closes;
    return d;
}

Decoded decode(const Picture& p, DecodeMethod method = DecodeMethod::Table) {
    return decode(p.file, p.properties, p.geometry, method, [](ByteStream&, ByteStream&) {});
}

// What the plane must hold: every sample of the whole blocks, 0 after them.
std::vector<uint16_t> expectedPlane(const Mosaic& m) {
    std::vector<uint16_t> out = m.samples;
    const size_t decoded = out.size() / 64 * 64;
    std::fill(out.begin() + static_cast<ptrdiff_t>(decoded), out.end(), 0);
    return out;
}

Mosaic noise(uint16_t w, uint16_t h, uint32_t seed) {
    return rawwriter::seededNoise(w, h, seed, {0, 4095});
}

// ---- Round trips -------------------------------------------------------------------------

struct RoundTrip {
    const char* name;
    uint16_t width, height;
    uint32_t tableSet;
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
        plane.growable = true;
        std::vector<uint32_t> reported;
        const LinesDecoded linesDecoded = [&](uint32_t lines) {
            reported.push_back(lines);
            // The reported lines are final when they are reported.
            const std::vector<uint16_t> now = plane.samples();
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
        const Picture probe = makePicture(mosaic, options);
        const auto begin = probe.file.begin() + probe.layout.codedOffset;
        const auto ff = std::find(begin, probe.file.end(), 0xFF);
        ASSERT_NE(ff, probe.file.end());
        const uint32_t at = static_cast<uint32_t>(ff - begin);
        ASSERT_LT(at, kCodedChunkSize);
        options.startValue1 = kCodedChunkSize - 1 - at;
        const Picture p = makePicture(mosaic, options);
        ASSERT_EQ(p.file[p.layout.codedOffset + kCodedChunkSize - 1], 0xFF);
        ASSERT_EQ(p.file[p.layout.codedOffset + kCodedChunkSize], stuffing);
        for (DecodeMethod method : kMethods) {
            const Decoded d = decode(p, method);
            ASSERT_EQ(d.result, 0) << methodName(method) << " stuffing " << int(stuffing);
            EXPECT_EQ(d.plane, expectedPlane(mosaic)) << methodName(method);
        }
    }
}

// ---- Hand-made bit streams ---------------------------------------------------------------

// Writes codes of table set A bit by bit, with a stuffing byte after every 0xFF.
class BitPacker {
  public:
    BitPacker() {
        const HuffmanTableSet& set = huffmanTableSet(0);
        assignCodes(set.first, first_);
        assignCodes(set.second, second_);
    }

    BitPacker& first(int n, uint32_t bits = 0) { return code(first_, n).raw(bits, n); }
    BitPacker& second(int symbol, uint32_t bits = 0) {
        return code(second_, symbol).raw(bits, symbol & 15);
    }
    BitPacker& raw(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bits_.push_back((bits >> i) & 1);
        }
        return *this;
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < bits_.size(); i += 8) {
            uint8_t byte = 0;
            for (size_t j = 0; j < 8; ++j) {
                byte = static_cast<uint8_t>(byte << 1 | (i + j < bits_.size() ? bits_[i + j] : 0));
            }
            out.push_back(byte);
            if (byte == 0xFF) {
                out.push_back(0);
            }
        }
        return out;
    }

  private:
    BitPacker& code(const std::vector<HuffmanCode>& codes, int value) {
        for (const HuffmanCode& c : codes) {
            if (c.value == value) {
                return raw(c.code, c.length);
            }
        }
        ADD_FAILURE() << "no code for " << value;
        return *this;
    }

    std::vector<HuffmanCode> first_, second_;
    std::vector<int> bits_;
};

// A file of the given coded bytes with all low bits 0 (header, low bits, coded data).
Picture handMade(uint16_t width, uint16_t height, const std::vector<uint8_t>& coded) {
    Picture p;
    p.properties = rawwriter::defaultProperties(width, height);
    p.geometry = fullPlaneGeometry(p.properties.geometry);
    p.file.assign(kLowBitsOffset + size_t{width} * height / 4, 0);
    p.file.insert(p.file.end(), coded.begin(), coded.end());
    return p;
}

// One block in exactly 64 bits whose last byte is 0xFF (the ten one bits of +1023 landing on
// position 63), followed by its stuffing byte.
std::vector<uint8_t> blockEndingInFF() {
    return BitPacker()
        .first(5, 0)
        .second(kSixteenZeros)
        .second(kSixteenZeros)
        .second(kSixteenZeros)
        .second(0xEA, 1023)
        .bytes();
}

Decoded decodeBoth(const Picture& p) {
    const Decoded table = decode(p, DecodeMethod::Table);
    const Decoded tree = decode(p, DecodeMethod::Tree);
    EXPECT_EQ(table.result, tree.result);
    if (table.result == 0) {
        EXPECT_EQ(table.plane, tree.plane);
    }
    return table;
}

TEST(DecoderTest, PredictorsRestartAtEachLineButTheFirstDifferenceCarries) {
    // Two blocks, each with only a first difference: +5 in block one, +0 (so 5 after the carry)
    // in block two. Even samples follow predictor 0, odd samples predictor 1 (never changed).
    const std::vector<uint8_t> coded =
        BitPacker().first(3, 0b101).second(kEndOfBlock).first(0).second(kEndOfBlock).bytes();
    struct Case {
        uint16_t width, height;
        uint16_t secondBlockEven;  // predictor 0 after the line start, or continuing
    };
    for (const Case& c : {Case{64, 2, 517}, Case{128, 1, 522}}) {
        const Decoded d = decodeBoth(handMade(c.width, c.height, coded));
        ASSERT_EQ(d.result, 0) << c.width;
        for (int i = 0; i < 128; ++i) {
            const uint16_t value = (i & 1) != 0 ? 512 : (i < 64 ? 517 : c.secondBlockEven);
            ASSERT_EQ(d.plane[i], value * 4) << "width " << c.width << " sample " << i;
        }
    }
}

TEST(DecoderTest, LowBitsAreMergedFourToAByte) {
    // One block of 512 everywhere; low-bit bytes 0b11100100 give 0, 1, 2, 3 in each group.
    Picture p = handMade(64, 1, BitPacker().first(0).second(kEndOfBlock).bytes());
    std::fill_n(p.file.begin() + kLowBitsOffset, 16, 0b11100100);
    const Decoded d = decodeBoth(p);
    ASSERT_EQ(d.result, 0);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(d.plane[i], 2048 + i % 4) << i;
    }
}

TEST(DecoderTest, SixteenZerosAdvanceWithoutBitsAndARunMayEndOnTheLastPosition) {
    // Three runs of sixteen zeros (positions 1..48), then run 14 with one bit: position 63 = -1.
    // The block ends there without an end-of-block code; the second block follows at once.
    const std::vector<uint8_t> coded = BitPacker()
                                           .first(0)
                                           .second(kSixteenZeros)
                                           .second(kSixteenZeros)
                                           .second(kSixteenZeros)
                                           .second(0xE1, 0)
                                           .first(1, 1)
                                           .second(kEndOfBlock)
                                           .bytes();
    const Decoded d = decodeBoth(handMade(128, 1, coded));
    ASSERT_EQ(d.result, 0);
    for (int i = 0; i < 63; ++i) {
        ASSERT_EQ(d.plane[i], 512 * 4) << i;
    }
    EXPECT_EQ(d.plane[63], 511 * 4);
    EXPECT_EQ(d.plane[64], 513 * 4);  // 512 + 1 on predictor 0 (the carry is 0 + 1)
    EXPECT_EQ(d.plane[65], 511 * 4);  // predictor 1 kept its -1
}

TEST(DecoderTest, FaultsInTheCodedDataGiveUndecodableData) {
    struct Case {
        const char* name;
        std::vector<uint8_t> coded;
    };
    const Case cases[] = {
        {"run past the last position", BitPacker()
                                           .first(0)
                                           .second(kSixteenZeros)
                                           .second(kSixteenZeros)
                                           .second(kSixteenZeros)
                                           .second(0xF1, 1)
                                           .bytes()},
        {"sixteen zeros past the last position", BitPacker()
                                                     .first(0)
                                                     .second(kSixteenZeros)
                                                     .second(kSixteenZeros)
                                                     .second(kSixteenZeros)
                                                     .second(kSixteenZeros)
                                                     .bytes()},
        // Seven one bits lead nowhere in the first table of set A.
        {"code that leaves the first tree", BitPacker().raw(0x7F, 7).raw(0, 9).bytes()},
        // Sixteen one bits lead nowhere in the second table.
        {"code that leaves the second tree", BitPacker().first(0).raw(0xFFFF, 16).bytes()},
        {"data end inside a code", BitPacker().first(0).raw(0b11, 2).bytes()},
        {"data end inside the bits of a difference", BitPacker().first(11, 0).bytes()},
        {"data end before the second block",
         BitPacker().first(0).second(kEndOfBlock).raw(0, 4).bytes()},
    };
    for (const Case& c : cases) {
        const Decoded d = decodeBoth(handMade(64, 2, c.coded));
        EXPECT_EQ(d.result, RESULT_BAD_DATA) << c.name;
    }
}

TEST(DecoderTest, RunningOutOfDataIsAnErrorOnlyWhenABitIsNeeded) {
    // The coded data end exactly with the last bit of the last block, and then with a 0xFF whose
    // stuffing byte is missing.
    const Mosaic mosaic = noise(128, 8, 5);
    const Picture p = makePicture(mosaic);
    std::vector<uint8_t> file(p.file.begin(), p.file.begin() + p.layout.heapOffset);
    {
        const Decoded d = decodeBoth({file, p.properties, p.geometry, p.layout});
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.plane, expectedPlane(mosaic));
    }
    std::vector<uint8_t> cut = file;
    cut.pop_back();
    EXPECT_EQ(decodeBoth({cut, p.properties, p.geometry, p.layout}).result, RESULT_BAD_DATA);

    // 64 bits whose last byte is 0xFF (the ten one bits of +1023 at position 63): the stuffing
    // byte after it is never needed, the 0xFF itself is.
    std::vector<uint8_t> coded = blockEndingInFF();
    ASSERT_GE(coded.size(), 9u);
    ASSERT_EQ(coded[coded.size() - 2], 0xFF);
    ASSERT_EQ(coded.back(), 0x00);
    coded.pop_back();
    const Decoded withoutStuffing = decodeBoth(handMade(64, 1, coded));
    ASSERT_EQ(withoutStuffing.result, 0);
    EXPECT_EQ(withoutStuffing.plane[63], (512 + 1023) * 4);
    coded.pop_back();
    EXPECT_EQ(decodeBoth(handMade(64, 1, coded)).result, RESULT_BAD_DATA);
}

TEST(DecoderTest, StartOutsideTheFirstChunkIsUndecodable) {
    const Mosaic mosaic = noise(64, 4, 8);
    struct Case {
        const char* name;
        uint32_t start1, start2;
        int64_t gap;
    };
    const Case cases[] = {
        // The sum wraps to 1 in 32 bits; the exact sum is far beyond the data.
        {"sum beyond 32 bits", 0xFFFFFFFFu, 2, 1},
        {"at the chunk size", kCodedChunkSize, 0, 0},
        {"beyond the bytes of a short first chunk", 100000, 0, 0},
    };
    for (const Case& c : cases) {
        ContainerOptions options;
        options.startValue1 = c.start1;
        options.startValue2 = c.start2;
        options.gapLength = c.gap;
        const Picture p = makePicture(mosaic, options);
        for (DecodeMethod method : kMethods) {
            EXPECT_EQ(decode(p, method).result, RESULT_BAD_DATA) << c.name;
        }
    }

    // A first chunk of three bytes (the source delivers no more per read): byte 2 is the last
    // start it holds, byte 3 lies beyond it although the file goes on.
    std::vector<uint8_t> coded = {0x5A, 0x5A};
    const std::vector<uint8_t> block = BitPacker().first(0).second(kEndOfBlock).bytes();
    coded.insert(coded.end(), block.begin(), block.end());
    coded.insert(coded.end(), block.begin(), block.end());
    Picture p = handMade(64, 1, coded);
    for (uint32_t start : {2u, 3u}) {
        p.properties.decoderTable[1] = start;
        for (DecodeMethod method : kMethods) {
            const Decoded d =
                decode(p.file, p.properties, p.geometry, method, [](ByteStream& s, ByteStream&) {
                    s.maxReadFromCall = 2;
                    s.maxRead = 3;
                });
            EXPECT_EQ(d.result, start == 2 ? 0 : RESULT_BAD_DATA) << "start " << start;
        }
    }
}

// ---- Both forms agree on any input -------------------------------------------------------

TEST(DecoderTest, TableAndTreeFormsAgreeOnDamagedAndRandomData) {
    std::mt19937 random(1234);
    int decodedCleanly = 0;
    for (int round = 0; round < 300; ++round) {
        const uint16_t width =
            static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 300)(random));
        const uint16_t height =
            static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 40)(random));
        ContainerOptions options;
        options.encode.tableSet = random() % 3;
        options.encode.stuffing = static_cast<uint8_t>(random());
        Picture p = makePicture(noise(width, height, static_cast<uint32_t>(random())), options);
        const size_t coded = p.layout.codedOffset;
        const size_t codedEnd = p.layout.heapOffset;
        switch (round % 3) {
            case 0:  // a few flipped bits in the coded data
                for (int flips = 1 + round % 4; flips > 0; --flips) {
                    const size_t at = coded + random() % (codedEnd - coded);
                    p.file[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                }
                break;
            case 1:  // random bytes from a random point on
                for (size_t at = coded + random() % (codedEnd - coded); at < p.file.size(); ++at) {
                    p.file[at] = static_cast<uint8_t>(random());
                }
                break;
            default:  // the file cut short somewhere in the coded data
                p.file.resize(coded + random() % (codedEnd - coded + 1));
                break;
        }
        const uint32_t limit = 1 + random() % 70;
        Decoded results[2];
        for (int m = 0; m < 2; ++m) {
            results[m] = decode(p.file, p.properties, p.geometry, kMethods[m],
                                [&](ByteStream& s, ByteStream&) {
                                    s.maxReadFromCall = 2;
                                    s.maxRead = limit;
                                });
        }
        ASSERT_EQ(results[0].result, results[1].result) << "round " << round;
        ASSERT_EQ(results[0].plane, results[1].plane) << "round " << round;
        decodedCleanly += results[0].result == 0;
    }
    // Flipped bits often still decode; the comparison must have covered both outcomes.
    EXPECT_GT(decodedCleanly, 0);
    EXPECT_LT(decodedCleanly, 300);
}

// ---- Streams and memory --------------------------------------------------------------------

TEST(DecoderTest, StreamsWithoutTheNeededFunctionsAreRefused) {
    const Picture p = makePicture(noise(64, 2, 1));
    struct Case {
        const char* name;
        bool onSource;
        void (*clear)(StreamInterface&);
    };
    const Case cases[] = {
        {"source open", true, [](StreamInterface& s) { s.open = nullptr; }},
        {"source read", true, [](StreamInterface& s) { s.read = nullptr; }},
        {"source seek", true, [](StreamInterface& s) { s.seek = nullptr; }},
        {"source close", true, [](StreamInterface& s) { s.close = nullptr; }},
        {"plane open", false, [](StreamInterface& s) { s.open = nullptr; }},
        {"plane write", false, [](StreamInterface& s) { s.write = nullptr; }},
        {"plane seek", false, [](StreamInterface& s) { s.seek = nullptr; }},
        {"plane close", false, [](StreamInterface& s) { s.close = nullptr; }},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(p.file, p.properties, p.geometry, DecodeMethod::Table,
                                 [&](ByteStream& source, ByteStream& plane) {
                                     c.clear(c.onSource ? source.stream : plane.stream);
                                 });
        EXPECT_EQ(d.result, RESULT_MISSING) << c.name;
        // A refused plane closes the source that was already opened.
        EXPECT_EQ(d.sourceOpens, c.onSource ? 0u : 1u) << c.name;
        EXPECT_EQ(d.sourceCloses, d.sourceOpens) << c.name;
        EXPECT_EQ(d.planeOpens, 0u) << c.name;
    }
}

TEST(DecoderTest, OpenFailuresAndStreamErrorsEndTheRunAndCloseWhatWasOpened) {
    const Mosaic mosaic = noise(256, 300, 2);  // coded data longer than one chunk
    const Picture p = makePicture(mosaic);
    ASSERT_GT(p.layout.heapOffset - p.layout.codedOffset, kCodedChunkSize);
    constexpr int32_t kCode = 0x7001;
    struct Case {
        const char* name;
        void (*configure)(ByteStream& source, ByteStream& plane);
        int32_t expected;
        bool planeOpened;
    };
    const Case cases[] = {
        {"source open fails", [](ByteStream& s, ByteStream&) { s.openResult = 0x55; }, 0x55, false},
        {"plane open fails", [](ByteStream&, ByteStream& pl) { pl.openResult = 0x66; },
         RESULT_IO_FAILURE, false},
        {"low-bit read fails", [](ByteStream& s, ByteStream&) { s.failReadCall = 1; }, kCode, true},
        {"first chunk read fails", [](ByteStream& s, ByteStream&) { s.failReadCall = 2; }, kCode,
         true},
        {"second chunk read fails", [](ByteStream& s, ByteStream&) { s.failReadCall = 3; }, kCode,
         true},
        {"first plane write fails", [](ByteStream&, ByteStream& pl) { pl.failWriteCall = 1; },
         kCode, true},
        {"last plane write fails", [](ByteStream&, ByteStream& pl) { pl.failWriteCall = 12; },
         kCode, true},
    };
    for (const Case& c : cases) {
        for (DecodeMethod method : kMethods) {
            const Decoded d = decode(p.file, p.properties, p.geometry, method, c.configure);
            EXPECT_EQ(d.result, c.expected) << c.name << " " << methodName(method);
            EXPECT_EQ(d.sourceOpens, 1u) << c.name;
            EXPECT_EQ(d.sourceCloses, c.expected == 0x55 ? 0u : 1u) << c.name;
            EXPECT_EQ(d.planeCloses, c.planeOpened ? 1u : 0u) << c.name;
        }
    }
}

TEST(DecoderTest, LowBitAreaShorterThanItsLengthIsUndecodable) {
    const Picture p = makePicture(noise(64, 64, 9));  // 1024 low-bit bytes
    const std::vector<uint8_t> cut(p.file.begin(), p.file.begin() + kLowBitsOffset + 1000);
    for (DecodeMethod method : kMethods) {
        EXPECT_EQ(
            decode(cut, p.properties, p.geometry, method, [](ByteStream&, ByteStream&) {}).result,
            RESULT_BAD_DATA);
    }
}

// A read that fails after the last needed bit only matters when the plain reader would have
// asked for it: right after the last bit of the bytes before it was used.
TEST(DecoderTest, FailingReadAfterTheLastChunkMattersOnlyWhenItsBitsWereReached) {
    // One block coded in whole bytes, delivered one byte per read; the read after them fails.
    const std::vector<uint8_t> exact = blockEndingInFF();
    std::vector<uint8_t> padded = exact;
    padded.push_back(0x00);  // one more byte: the failing read lies beyond bits never wanted
    for (const auto& [coded, expected] : {std::pair{exact, 0x7001}, std::pair{padded, 0}}) {
        const Picture p = handMade(64, 1, coded);
        const uint32_t readsBeforeFailure = 2 + 1;
        for (DecodeMethod method : kMethods) {
            const Decoded d =
                decode(p.file, p.properties, p.geometry, method, [&](ByteStream& s, ByteStream&) {
                    s.maxReadFromCall = 2;
                    s.maxRead = static_cast<uint32_t>(coded.size() - 1);
                    s.failReadCall = readsBeforeFailure + 1;
                });
            EXPECT_EQ(d.result, expected) << methodName(method) << " size " << coded.size();
        }
    }
}

TEST(DecoderTest, AllocationFailuresGiveNoMemoryAndCloseTheStreams) {
    const Picture p = makePicture(noise(64, 8, 3));
    static int allowed = 0;
    for (int allocation = 0; allocation < 4; ++allocation) {
        allowed = allocation;
        const AllocationHook previous = setAllocationHook([](size_t) { return allowed-- > 0; });
        const size_t live = liveBlockCount();
        const Decoded d = decode(p, DecodeMethod::Table);
        setAllocationHook(previous);
        EXPECT_EQ(d.result, RESULT_NO_MEMORY) << "allocation " << allocation;
        EXPECT_EQ(d.sourceCloses, 1u);
        EXPECT_EQ(d.planeCloses, 1u);
        EXPECT_EQ(liveBlockCount(), live);
    }
}

// ---- Memory and file planes -----------------------------------------------------------

// Decodes, subtracts black and fills the borders into `plane`; returns the plane's bytes.
std::vector<uint8_t> developPlane(const Picture& p, WorkBuffer* plane, int32_t& result) {
    ByteStream source(p.file);
    const uint16_t levels[4] = {p.properties.blackLevel(0), p.properties.blackLevel(1),
                                p.properties.blackLevel(2), p.properties.blackLevel(3)};
    result = decodeSensorData(source.get(), p.geometry, p.properties, plane);
    if (result == 0) {
        result = subtractBlack(p.geometry, p.properties, plane, levels);
    }
    if (result == 0) {
        result = fillBorders(p.geometry, p.properties, plane);
    }
    std::vector<uint8_t> bytes(2 * size_t{p.geometry.sensorWidth()} * p.geometry.sensorHeight() +
                               16);
    int32_t r = 0;
    plane->open(plane->context, OPEN_READ, &r);
    uint32_t count = static_cast<uint32_t>(bytes.size());
    plane->read(plane->context, bytes.data(), &count, &r);
    plane->close(plane->context, &r);
    bytes.resize(count);
    return bytes;
}

TEST(DecoderTest, PlaneIsTheSameInMemoryAndInATemporaryFile) {
    // 100 x 37 sites: 57 whole blocks and a tail of 52 samples that must read 0 in both.
    const Mosaic mosaic = noise(100, 37, 12);
    Picture p = makePicture(mosaic);
    p.properties.geometry.word[5] = 4;  // window inset at the top, left and right
    p.properties.geometry.word[6] = 3;
    p.properties.geometry.word[7] = 93;
    p.properties.geometry.word[8] = 36;
    p.geometry = fullPlaneGeometry(p.properties.geometry);
    const uint32_t size = 2u * 100 * 37;

    WorkBuffer* memory = createMemoryBuffer(size, PROGRESS_NONE, nullptr);
    ASSERT_NE(memory, nullptr);
    int32_t memoryResult = -1;
    const std::vector<uint8_t> inMemory = developPlane(p, memory, memoryResult);
    releaseMemoryBuffer(memory, 1);

    char name[kTemporaryNameCapacity];
    ASSERT_EQ(makeTemporaryName(nullptr, name), 0);
    WorkBuffer* file = createFileBuffer(name, PROGRESS_NONE, nullptr);
    ASSERT_NE(file, nullptr);
    int32_t fileResult = -1;
    const std::vector<uint8_t> inFile = developPlane(p, file, fileResult);
    releaseFileBuffer(file, 1);

    ASSERT_EQ(memoryResult, 0);
    ASSERT_EQ(fileResult, 0);
    ASSERT_EQ(inMemory.size(), size);
    EXPECT_EQ(inFile, inMemory);
    // The undecoded tail of the last line (columns 48..99) stays 0 through black subtraction,
    // and the right border there mirrors it.
    for (size_t i = 57 * 64; i < 100 * 37; ++i) {
        ASSERT_EQ(inMemory[2 * i] | inMemory[2 * i + 1] << 8, 0) << i;
    }
}

}  // namespace
}  // namespace rawmill
