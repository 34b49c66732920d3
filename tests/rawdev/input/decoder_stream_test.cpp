/*
 * Makes the decoder's streams and memory fail at chosen points and checks the result code and that
 * whatever was opened is closed again. Faults are set on in-memory ByteStreams by a configure
 * callback that decode runs before the decoder starts, and the open and close counts are compared
 * afterwards. Read calls count from 1: the first fetches the low bits, the later ones the coded
 * data. The last test instead runs decoding, black subtraction and border filling on a memory
 * buffer and a file buffer and expects equal bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "buffers/block_allocator.h"
#include "buffers/temporary_name.h"
#include "buffers/work_buffer.h"
#include "input/black_level.h"
#include "input/border_fill.h"
#include "input/decoder.h"
#include "rawdev/input/decoder_pictures.h"

namespace rawmill {
namespace {

using namespace testing;

// ---- Streams and memory --------------------------------------------------------------------

TEST(DecoderTest, StreamsWithoutTheNeededFunctionsAreRefused) {
    const Picture p = makePicture(noise(64, 2, 1));
    struct Case {
        const char* name;
        bool onSource;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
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
        // Holds for both groups: a refused source gives 0 and 0, a refused plane 1 and 1.
        EXPECT_EQ(d.sourceCloses, d.sourceOpens) << c.name;
        EXPECT_EQ(d.planeOpens, 0u) << c.name;
    }
}

TEST(DecoderTest, OpenFailuresAndStreamErrorsEndTheRunAndCloseWhatWasOpened) {
    const Mosaic mosaic = noise(256, 300, 2);  // coded data longer than one chunk
    const Picture p = makePicture(mosaic);
    // Without a second chunk, the case that fails the third read would not test what its name
    // says.
    ASSERT_GT(p.layout.heapOffset - p.layout.codedOffset, kCodedChunkSize);
    constexpr int32_t kCode = 0x7001;
    struct Case {
        const char* name;
        void (*configure)(ByteStream& source, ByteStream& plane);
        int32_t expected;
        bool planeOpened;
    };
    // An error from opening the source comes back unchanged (0x55), while one from opening the
    // plane is replaced by RESULT_IO_FAILURE. Both streams are open before the low bits are read,
    // so a failure there must already close the plane. The last write is call 12 because 256 x 300
    // is 76,800 samples, or 12 buffers of 6400.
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
            // 0x55 marks the one case in which the source never opened and so must not be closed.
            EXPECT_EQ(d.sourceCloses, c.expected == 0x55 ? 0u : 1u) << c.name;
            EXPECT_EQ(d.planeCloses, c.planeOpened ? 1u : 0u) << c.name;
        }
    }
}

TEST(DecoderTest, LowBitAreaShorterThanItsLengthIsUndecodable) {
    const Picture p = makePicture(noise(64, 64, 9));  // 1024 low-bit bytes
    // Keeps 1000 of the 1024 low-bit bytes and drops the coded data. The source reports no error,
    // so the short count alone must lead to RESULT_BAD_DATA.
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
    for (const auto& [bytes, expected] : {std::pair{exact, 0x7001}, std::pair{padded, 0}}) {
        const std::vector<uint8_t>& coded = bytes;  // a lambda may not capture a binding
        const Picture p = handMade(64, 1, coded);
        // One read for the low bits and two for the coded bytes: all but the last byte, then the
        // last byte. Call 4 fails. For the exact block the second coded read brings only the
        // stuffing byte, so the bits are used up and the error counts; for the padded one it
        // brings an extra byte whose bits are never used, and the result stays 0.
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
    // Static so that the hook can count it down without capturing anything.
    static int allowed = 0;
    for (int allocation = 0; allocation < 4; ++allocation) {
        // Lets this many allocations succeed and refuses every later one: with 2, the hook returns
        // true, true, then false from the third call on. The loop thus fails the first, second,
        // third and fourth allocation in turn.
        allowed = allocation;
        const AllocationHook previous = setAllocationHook([](size_t) { return allowed-- > 0; });
        const size_t live = liveBlockCount();
        const Decoded d = decode(p, DecodeMethod::Table);
        // Restored before the checks so that later allocations, including those of other tests,
        // are not refused.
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
    // Each stage works on what the one before left in the plane, so the first failure skips the
    // rest. The bytes are read back even then, and the caller must look at the result first.
    if (result == 0) {
        result = subtractBlack(p.geometry, p.properties, plane, levels);
    }
    if (result == 0) {
        result = fillBorders(p.geometry, p.properties, plane);
    }
    // The 16 spare bytes let a plane that is too long show up as a larger count, which the
    // caller's size check then catches.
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
    // The geometry made by makePicture came from the old window, so it must be derived again after
    // the words change.
    p.geometry = fullPlaneGeometry(p.properties.geometry);
    const uint32_t size = 2u * 100 * 37;

    WorkBuffer* memory = createMemoryBuffer(size, PROGRESS_NONE, nullptr);
    ASSERT_NE(memory, nullptr);
    // Starts at a value other than 0 so that a result that was never set cannot pass as success.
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
