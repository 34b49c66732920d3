/*
 * Checks the last step, from luminance and colour differences to RGB bytes. The conversion of a
 * line to interleaved samples and the packing of samples into bytes are tested on plain arrays.
 * RgbOutputStage is then tested with a luminance and a colour source: connect takes the inputs,
 * prime checks them and prepares the line, and deliverRow hands the columns of the picture window
 * to a StreamInterface. Capture sits behind that interface and keeps a copy of each row. The last
 * test compares the fast conversions with their plain reference forms.
 */
#include "stages/rgb_output_stage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "buffers/block_allocator.h"
#include "pipeline/stage_kinds.h"
#include "rawdev/simd_targets.h"
#include "support/line_source.h"

namespace rawmill {
namespace {

// The defaulted comparison checks all three channels at once, and the stream operator below prints
// them when they differ.
struct Rgb {
    int32_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Runs the line function on a line of one pixel, whose output is three interleaved samples, red
// first.
Rgb convert(int32_t y, int32_t cr, int32_t cb, bool sixteenBit) {
    int32_t rgb[3];
    (sixteenBit ? rgbLine16 : rgbLine8)(&y, &cr, &cb, rgb, 1);
    return {rgb[0], rgb[1], rgb[2]};
}

TEST(RgbLineTest, ConversionEdges) {
    struct Case {
        int32_t y, cr, cb;
        bool sixteenBit;
        Rgb expected;
    };
    // In these cases Y weighs 1024; Cr weighs 1436 in red, -731 in green and -1 in blue; Cb weighs
    // -352 in green. The 8-bit form adds 16384 and divides by 32768; the 16-bit form adds 124,
    // divides by 128 and adds 7. Y = 8191 in 16 bits gives 8387708 / 128 = 65528, and 7 more make
    // exactly 65535. Y = 16 with Cr = 1 leaves blue at 32767 / 32768, just short of 1, so it
    // becomes 0.
    const Case cases[] = {
        {0, 0, 0, false, {0, 0, 0}},
        {0, 0, 0, true, {7, 7, 7}},
        {8191, 0, 0, false, {255, 255, 255}},  // 256 before the clip
        {8191, 0, 0, true, {65535, 65535, 65535}},
        {15, 0, 0, false, {0, 0, 0}},
        {16, 0, 0, false, {1, 1, 1}},                         // half a step rounds up
        {0, -1, 0, true, {0, 7 + 855 / 128, 7 + 125 / 128}},  // red: -1312 / 128 = -10, + 7 = -3
        {16, 1, 0, false, {1, 0, 0}},                         // blue subtracts Cr once
        {4096,
         1000,
         0,
         false,
         {(4194304 + 1436000 + 16384) / 32768, (4194304 - 731000 + 16384) / 32768,
          (4194304 - 1000 + 16384) / 32768}},
        {4096, 0, -3000, true, {(4194304 + 124) / 128 + 7, (4194304 + 1056000 + 124) / 128 + 7, 0}},
        {100000, 0, 0, false, {255, 255, 255}},
        {-100000, 0, 0, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.y, c.cr, c.cb, c.sixteenBit), c.expected)
            << "Y=" << c.y << " Cr=" << c.cr << " Cb=" << c.cb << " 16-bit=" << c.sixteenBit;
    }
}

TEST(RgbLineTest, ExtremeInputsWrapWithoutOverflowAndStayClipped) {
    // 2097152 * 1024 is 2147483648, one more than an int32 can hold, so the luminance term alone
    // overflows there. Only the clip range is checked, not the wrapped colours.
    for (int32_t v : {INT32_MIN, INT32_MAX, -2097152, 2097152}) {
        for (bool sixteenBit : {false, true}) {
            const Rgb c = convert(v, v, v, sixteenBit);
            const int32_t top = sixteenBit ? 65535 : 255;
            for (int32_t s : {c.r, c.g, c.b}) {
                EXPECT_GE(s, 0);
                EXPECT_LE(s, top);
            }
        }
    }
}

TEST(PackSamplesTest, BytesOrLittleEndianWords) {
    const int32_t samples[3] = {0, 255, 0x1234};
    uint8_t bytes[6] = {};
    // The first call packs two samples of one byte each, the second three samples of two bytes
    // with the low byte first, so 0x1234 becomes 0x34, 0x12.
    packSamples(samples, 2, 1, bytes);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 255);
    packSamples(samples, 3, 2, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6),
              (std::vector<uint8_t>{0, 0, 255, 0, 0x34, 0x12}));
}

// ---- the component and its delivery ----

struct Capture {
    // One entry for each call of the write function, so the number of rows is also the number of
    // writes.
    std::vector<std::vector<uint8_t>> rows;
    // Status that captureWrite reports; a value other than 0 lets a test play a failing
    // destination.
    int32_t writeResult = 0;
};

// Copies the bytes, because the buffer belongs to the caller and need not keep its content after
// the call. The context must point to a Capture.
void captureWrite(void* context, const void* buffer, uint32_t* count, int32_t* result) {
    auto* capture = static_cast<Capture*>(context);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    capture->rows.emplace_back(bytes, bytes + *count);
    *result = capture->writeResult;
}

// The stream keeps a pointer to the capture, so the capture must outlive it.
StreamInterface destinationFor(Capture& capture) {
    StreamInterface stream{};
    stream.context = &capture;
    stream.write = captureWrite;
    return stream;
}

// Both columns are inclusive: 1 and 3 select three columns. They are stored as unsigned 16-bit
// values, so the arguments must lie within 0 to 65535.
PictureGeometry window(int first, int last) {
    PictureGeometry g{};
    g.word[PictureGeometry::kFirstColumn] = static_cast<uint16_t>(first);
    g.word[PictureGeometry::kLastColumn] = static_cast<uint16_t>(last);
    return g;
}

constexpr int kWidth = 5;

// Luminance rises by 1024 per column; Cr is 100 at column 2 only.
testing::LineSource lumaSource() {
    // In 8 bits the columns become 16, 48, 80, 112 and 144 where Cr is 0. None is clipped and no
    // two are equal, so a shifted window shows up.
    return testing::LineSource(kind::kYMain, 1, kWidth,
                               [](int32_t, int32_t, int32_t x) { return 1024 * x + 512; });
}
testing::LineSource colourSource() {
    // Port 1 carries Cr. Its 100 turns the pixel of column 2 into (84, 78, 80) in 8 bits, so
    // swapped channels show up as well.
    return testing::LineSource(kind::kColorSystem, 3, kWidth, [](int32_t, int32_t port, int32_t x) {
        return port == 1 && x == 2 ? 100 : 0;
    });
}

TEST(RgbOutputStageTest, DeliversTheWindowColumnsInterleaved) {
    auto luma = lumaSource();
    auto colour = colourSource();
    struct Case {
        int first, last;
    };
    // A window inside the line, a single column at its end, and the full line. Window 1 to 3 holds
    // 9 samples, which makes 18 bytes at two bytes a sample.
    for (const Case c : {Case{1, 3}, Case{4, 4}, Case{0, kWidth - 1}}) {
        for (int32_t sampleWidth : {1, 2}) {
            const PictureGeometry geometry = window(c.first, c.last);
            RgbOutputStage stage("LastStage - RGB出力回路", kWidth, 1, sampleWidth, geometry);
            EXPECT_EQ(stage.connect(&colour), RESULT_OK);
            EXPECT_EQ(stage.connect(&luma), RESULT_OK);
            ASSERT_EQ(stage.prime(0), RESULT_OK);
            Capture capture;
            StreamInterface destination = destinationFor(capture);
            ASSERT_EQ(stage.deliverRow(&destination), RESULT_OK);
            ASSERT_EQ(capture.rows.size(), 1u);
            const auto& row = capture.rows[0];
            const int columns = c.last - c.first + 1;
            ASSERT_EQ(row.size(), static_cast<size_t>(3 * columns * sampleWidth));
            std::vector<int32_t> expected;
            for (int x = c.first; x <= c.last; ++x) {
                // The expected pixels come from the same conversion, so this test is about which
                // columns arrive and in what order; ConversionEdges covers the arithmetic.
                const Rgb p = convert(1024 * x + 512, x == 2 ? 100 : 0, 0, sampleWidth == 2);
                expected.insert(expected.end(), {p.r, p.g, p.b});
            }
            for (size_t i = 0; i < expected.size(); ++i) {
                const int32_t got = sampleWidth == 1 ? row[i] : row[2 * i] | (row[2 * i + 1] << 8);
                EXPECT_EQ(got, expected[i])
                    << "window " << c.first << ".." << c.last << " sample " << i;
            }
        }
    }
}

TEST(RgbOutputStageTest, InputOrderDoesNotMatterAndAThirdInputIsIgnored) {
    auto luma = lumaSource();
    auto colour = colourSource();
    testing::LineSource stray(kind::kHApc, 1, kWidth, testing::flat(0));
    const PictureGeometry geometry = window(0, kWidth - 1);
    RgbOutputStage forward("a", kWidth, 1, 1, geometry);
    EXPECT_EQ(forward.connect(&colour), RESULT_OK);
    EXPECT_EQ(forward.connect(&luma), RESULT_OK);
    RgbOutputStage reverse("b", kWidth, 1, 1, geometry);
    EXPECT_EQ(reverse.connect(&luma), RESULT_OK);
    EXPECT_EQ(reverse.connect(&colour), RESULT_OK);
    // The stray source comes last, when both needed inputs are already connected. connect still
    // returns RESULT_OK, and the line must stay the same.
    EXPECT_EQ(reverse.connect(&stray), RESULT_OK);
    ASSERT_EQ(forward.prime(0), RESULT_OK);
    ASSERT_EQ(reverse.prime(0), RESULT_OK);
    // 15 is three samples for each of the five columns.
    EXPECT_EQ(std::vector<int32_t>(forward.outputLine(0, 0), forward.outputLine(0, 0) + 15),
              std::vector<int32_t>(reverse.outputLine(0, 0), reverse.outputLine(0, 0) + 15));
}

// connect returns RESULT_OK for every source here, whatever its kind, so wrong inputs first show
// at prime. Each block builds a new stage, so no input is left over from the case before.
TEST(RgbOutputStageTest, Failures) {
    auto luma = lumaSource();
    auto colour = colourSource();
    testing::LineSource stray(kind::kHApc, 1, kWidth, testing::flat(0));
    const PictureGeometry geometry = window(0, kWidth - 1);
    {
        RgbOutputStage stage("x", kWidth, 1, 1, geometry);
        EXPECT_EQ(stage.connect(&stray), RESULT_OK);
        EXPECT_EQ(stage.connect(&luma), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_BAD_PARAMETER);  // a foreign kind in slot 0
    }
    {
        RgbOutputStage stage("x", kWidth, 1, 1, geometry);
        EXPECT_EQ(stage.connect(&luma), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_MISSING);  // no colour source
    }
    {
        RgbOutputStage stage("x", kWidth, 1, 1, geometry);
        EXPECT_EQ(stage.connect(&colour), RESULT_OK);
        EXPECT_EQ(stage.connect(&colour), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_MISSING);  // no luminance source
    }
    {
        RgbOutputStage stage("x", kWidth, 1, 3, geometry);
        EXPECT_EQ(stage.connect(&colour), RESULT_OK);
        EXPECT_EQ(stage.connect(&luma), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_BAD_MODE);
        Capture capture;
        StreamInterface destination = destinationFor(capture);
        // After this failed prime the delivery gives RESULT_BAD_PARAMETER, not RESULT_NOT_PRIMED
        // as after a refused allocation, and nothing is written.
        EXPECT_EQ(stage.deliverRow(&destination), RESULT_BAD_PARAMETER);
        EXPECT_TRUE(capture.rows.empty());
    }
}

TEST(RgbOutputStageTest, DeliveryResults) {
    auto luma = lumaSource();
    auto colour = colourSource();
    struct Case {
        int first, last;
        int32_t writeResult;
        int32_t expected;
        size_t rows;
    };
    // The window is checked at delivery, not at prime, which succeeds in all four cases. The last
    // column is inclusive, so kWidth is already one past the line. A refused window writes
    // nothing, while a failing write has already been given its row.
    const Case cases[] = {
        {0, kWidth - 1, 0, RESULT_OK, 1},
        {0, kWidth - 1, 0x1234, 0x1234, 1},       // the write's status, unchanged
        {0, kWidth, 0, RESULT_BAD_PARAMETER, 0},  // window past the line
        {3, 2, 0, RESULT_BAD_PARAMETER, 0},       // empty window
    };
    for (const Case& c : cases) {
        const PictureGeometry geometry = window(c.first, c.last);
        RgbOutputStage stage("x", kWidth, 1, 2, geometry);
        EXPECT_EQ(stage.connect(&colour), RESULT_OK);
        EXPECT_EQ(stage.connect(&luma), RESULT_OK);
        ASSERT_EQ(stage.prime(0), RESULT_OK);
        Capture capture;
        capture.writeResult = c.writeResult;
        StreamInterface destination = destinationFor(capture);
        EXPECT_EQ(stage.deliverRow(&destination), c.expected) << c.first << ".." << c.last;
        EXPECT_EQ(capture.rows.size(), c.rows);
    }
}

TEST(RgbOutputStageTest, RowBufferComesWithThePrimeAndRowsAllocateNothing) {
    auto luma = lumaSource();
    auto colour = colourSource();
    const PictureGeometry geometry = window(0, kWidth - 1);
    RgbOutputStage stage("x", kWidth, 1, 2, geometry);
    EXPECT_EQ(stage.connect(&colour), RESULT_OK);
    EXPECT_EQ(stage.connect(&luma), RESULT_OK);
    Capture capture;
    StreamInterface destination = destinationFor(capture);
    // The hook refuses every allocation it is asked about. The result is kept in a variable and
    // the old hook put back before the checks, so that a failed check does not leave the refusing
    // hook in place.
    const AllocationHook previous = setAllocationHook([](size_t) { return false; });
    const int32_t refused = stage.prime(0);
    setAllocationHook(previous);
    EXPECT_EQ(refused, RESULT_NO_MEMORY);
    EXPECT_EQ(stage.deliverRow(&destination), RESULT_NOT_PRIMED);
    EXPECT_TRUE(capture.rows.empty());

    // The same stage can be primed again after the refusal, with its inputs still connected.
    ASSERT_EQ(stage.prime(0), RESULT_OK);
    const size_t primed = liveBlockCount();
    // With allocations refused again, both deliveries must manage with the memory that prime took.
    // The unchanged block count shows that they do not release any of it either.
    const AllocationHook none = setAllocationHook([](size_t) { return false; });
    const int32_t first = stage.deliverRow(&destination);
    const int32_t second = stage.deliverRow(&destination);
    setAllocationHook(none);
    EXPECT_EQ(first, RESULT_OK);
    EXPECT_EQ(second, RESULT_OK);
    EXPECT_EQ(capture.rows.size(), 2u);
    EXPECT_EQ(liveBlockCount(), primed);
}

}  // namespace
}  // namespace rawmill

namespace rawmill {
namespace {

// Random lines over the whole int32 range and the working range: the vector conversion gives
// the plain form's samples on every target, at both widths, with and without a scalar tail.
TEST(RgbLineTest, FastFormsMatchThePlainFormsOnEveryTarget) {
    using Line = void (*)(const int32_t*, const int32_t*, const int32_t*, int32_t*, int) noexcept;
    // Each fast form stands beside its reference. noexcept is part of the type Line, so a form
    // without it would not compile here.
    const std::pair<Line, Line> forms[] = {{rgbLine8, rgbLine8Reference},
                                           {rgbLine16, rgbLine16Reference}};
    testing::forEachSimdTarget([&] {
        // Seeded inside the lambda, so each target converts the same lines.
        std::mt19937 random(5);
        std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
        // Goes past 8191, where the 16-bit output reaches 65535, and below zero, so both ends of
        // the clip are used.
        std::uniform_int_distribution<int32_t> working(-12000, 12000);
        // 33 leaves one pixel over after vectors of 4, 8, 16 or 32, while 3152 is a multiple of 16
        // and leaves none for vectors up to that size.
        for (const int width : {1, 7, 33, 3152}) {
            for (int round = 0; round < 4; ++round) {
                const size_t n = static_cast<size_t>(width);
                std::vector<int32_t> y(n), cr(n), cb(n);
                for (size_t x = 0; x < n; ++x) {
                    // Only the last of the four rounds draws from the whole int32 range. On the
                    // next line the comma operator fixes the order of the draws: Y, Cr, Cb.
                    auto value = [&] { return round == 3 ? any(random) : working(random); };
                    y[x] = value(), cr[x] = value(), cb[x] = value();
                }
                for (const auto& [fast, plain] : forms) {
                    // One element more than the output needs. Samples are clipped to 0 or above,
                    // so -9 marks an element that was not written.
                    std::vector<int32_t> got(3 * n + 1, -9), want(3 * n + 1, -9);
                    fast(y.data(), cr.data(), cb.data(), got.data(), width);
                    plain(y.data(), cr.data(), cb.data(), want.data(), width);
                    ASSERT_EQ(got, want) << "width " << width << " round " << round;
                }
            }
        }
    });
}

}  // namespace
}  // namespace rawmill
