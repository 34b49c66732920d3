// The writer's default records must make a developable picture: a default container of a
// synthetic scene goes through decoding and the whole development to believable RGB.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "buffers/work_buffer.h"
#include "entry/run_development.h"
#include "input/black_level.h"
#include "input/border_fill.h"
#include "input/decoder.h"
#include "pipeline/develop_context.h"
#include "pipeline/develop_state.h"
#include "rawdev/input/sensor_streams.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace rawmill {
namespace {

using Rows = std::vector<std::vector<uint8_t>>;

// Appends one row per call, copying the bytes so that the caller may reuse its buffer. The context
// must point to a Rows, and the count is in bytes: 768 for 256 RGB pixels.
void collectRow(void* context, const void* buffer, uint32_t* count, int32_t* result) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    static_cast<Rows*>(context)->emplace_back(bytes, bytes + *count);
    *result = 0;
}

// Two overloads share this name, one for each callback signature; assigning the name to a function
// pointer picks the one that fits.
void succeed(void*, uint32_t, int32_t* result) {
    *result = 0;
}
void succeed(void*, int32_t* result) {
    *result = 0;
}

// Writes, decodes and develops `mosaic` with the default records as 8-bit RGB rows.
int32_t developDefault(const rawwriter::Mosaic& mosaic, Rows& rows) {
    const PictureProperties properties = rawwriter::defaultProperties(mosaic.width, mosaic.height);
    // The same properties go into the container and straight to the decoder below, so the records
    // are not read back here.
    testing::ByteStream source(rawwriter::buildContainer(mosaic, properties));
    const PlaneGeometry geometry = fullPlaneGeometry(properties.geometry);
    // Two bytes for each sample: a 256 by 64 mosaic needs 32768 bytes.
    WorkBuffer* plane =
        createMemoryBuffer(2u * mosaic.width * mosaic.height, PROGRESS_NONE, nullptr);
    // Decoding, black subtraction, border filling and development share this one plane. Each step
    // runs only if the result so far is 0, so the first failure code is the one returned and
    // control still reaches the release at the end.
    int32_t result = decodeSensorData(source.get(), geometry, properties, plane);
    const uint16_t levels[4] = {properties.blackLevel(0), properties.blackLevel(1),
                                properties.blackLevel(2), properties.blackLevel(3)};
    if (result == 0) {
        result = subtractBlack(geometry, properties, plane, levels);
    }
    if (result == 0) {
        // Filling comes after the subtraction, so it works on a plane whose black level is already
        // gone.
        result = fillBorders(geometry, properties, plane);
    }
    if (result == 0) {
        DevelopParams options{};
        options.optionsValid = 1;
        auto context = std::make_unique<DevelopContext>();
        // The state is loaded from the start of the record, while runDevelopment below gets a
        // pointer kOptionBlockSource bytes into it. The record must stay alive until that call
        // returns.
        loadOptionBlock(context->state, reinterpret_cast<const uint8_t*>(&options));
        StreamInterface destination{};
        destination.context = &rows;
        destination.progressMode = PROGRESS_NONE;
        destination.open = succeed;
        destination.close = succeed;
        destination.write = collectRow;
        result = runDevelopment(*context, plane,
                                reinterpret_cast<uint8_t*>(&options) + kOptionBlockSource,
                                &properties, OUTPUT_RGB8, &destination);
    }
    // Reached on success and on failure alike, so the plane is freed once either way.
    releaseMemoryBuffer(plane, 1);
    return result;
}

struct Rgb {
    int r, g, b;
};

// Pixels are three interleaved bytes: x = 32 reads bytes 96, 97 and 98. Nothing checks the
// indices, so callers should first assert that the development succeeded.
Rgb at(const Rows& rows, int x, int y) {
    const std::vector<uint8_t>& row = rows[size_t(y)];
    return {row[3 * size_t(x)], row[3 * size_t(x) + 1], row[3 * size_t(x) + 2]};
}

TEST(DefaultRecordsTest, GreyRampDevelopsNeutralAndRising) {
    Rows rows;
    ASSERT_EQ(developDefault(rawwriter::greyRamp(256, 64), rows), 0);
    ASSERT_EQ(rows.size(), 64u);
    ASSERT_EQ(rows[0].size(), 3u * 256);
    int previous = -1;
    // Samples every fourth column of a middle row, from 4 to 248, which leaves out the outermost
    // columns.
    for (int x = 4; x < 252; x += 4) {
        const Rgb c = at(rows, x, 32);
        EXPECT_NEAR(c.r, c.g, 2) << "column " << x;
        EXPECT_NEAR(c.b, c.g, 2) << "column " << x;
        // Equal neighbours are allowed, so the curve may flatten but not fall. The first
        // comparison is against -1 and passes for any byte value.
        EXPECT_GE(c.g, previous) << "column " << x;
        previous = c.g;
    }
    EXPECT_LT(at(rows, 4, 32).g, 64);     // dark at the black end
    EXPECT_GT(at(rows, 128, 32).g, 128);  // a display curve lifts the middle
}

TEST(DefaultRecordsTest, ColourPatchesDevelopInTheirHues) {
    Rows rows;
    ASSERT_EQ(developDefault(rawwriter::colourPatches(256, 128), rows), 0);
    // Centres of the top row of patches: grey, red, green, blue.
    const Rgb grey = at(rows, 32, 32), red = at(rows, 96, 32), green = at(rows, 160, 32),
              blue = at(rows, 224, 32);
    EXPECT_NEAR(grey.r, grey.g, 3);
    EXPECT_NEAR(grey.b, grey.g, 3);
    // A margin of 40 out of 255 asks for a clearly dominant channel without fixing the exact
    // colour.
    EXPECT_GT(red.r, red.g + 40);
    EXPECT_GT(red.r, red.b + 40);
    EXPECT_GT(green.g, green.r + 40);
    EXPECT_GT(green.g, green.b + 40);
    EXPECT_GT(blue.b, blue.r + 40);
    EXPECT_GT(blue.b, blue.g + 40);
}

}  // namespace
}  // namespace rawmill
