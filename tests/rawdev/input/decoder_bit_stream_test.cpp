#include <gtest/gtest.h>

#include <random>

#include "input/decoder.h"
#include "rawdev/input/decoder_pictures.h"

namespace rawmill {
namespace {

using namespace testing;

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
}  // namespace
}  // namespace rawmill
