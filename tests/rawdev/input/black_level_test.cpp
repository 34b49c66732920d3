/*
 * Checks subtractBlack on small planes held in an in-memory stream. Each test loads samples, runs
 * the subtraction in place and reads the same stream back. Between them they fix the arithmetic,
 * the choice among four levels by line and column parity, and the return of stream errors to the
 * caller.
 */
#include "input/black_level.h"

#include <gtest/gtest.h>

#include <vector>

#include "rawdev/input/sensor_streams.h"

namespace rawmill {
namespace {

using testing::ByteStream;

// Leaves the other geometry words at zero, window included; the tests still expect the whole plane
// to be treated.
PlaneGeometry planeOf(uint16_t width, uint16_t height) {
    PlaneGeometry g{};
    g.word[PlaneGeometry::kSensorWidth] = width;
    g.word[PlaneGeometry::kSensorHeight] = height;
    return g;
}

TEST(BlackLevelTest, SubtractsThePositionsLevelAndFloorsAtZero) {
    // Levels by colour-filter position 0 (even line, even column) .. 3 (odd line, odd column).
    const uint16_t levels[4] = {100, 200, 300, 400};
    struct Case {
        const char* name;
        uint16_t sample;
        int position;
        uint16_t expected;
    };
    // Worked through: 1000 - 100 = 900, 299 - 300 is held at 0, and 65535 - 400 = 65135 needs the
    // full unsigned 16-bit range.
    const Case cases[] = {
        {"above the level", 1000, 0, 900},   {"equal to the level", 200, 1, 0},
        {"below the level", 299, 2, 0},      {"zero", 0, 3, 0},
        {"largest sample", 65535, 3, 65135}, {"one above", 401, 3, 1},
    };
    for (const Case& c : cases) {
        // A 4 x 2 plane with the sample at each site of the wanted position.
        std::vector<uint16_t> values(8, 0);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                if (2 * (y & 1) + (x & 1) == c.position) {
                    values[y * 4 + x] = c.sample;
                }
            }
        }
        ByteStream plane;
        plane.setSamples(values);
        ASSERT_EQ(subtractBlack(planeOf(4, 2), PictureProperties{}, plane.get(), levels), 0);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                const bool wanted = 2 * (y & 1) + (x & 1) == c.position;
                // The other sites hold 0 and must stay 0, not wrap below zero.
                EXPECT_EQ(plane.sample(y * 4 + x), wanted ? c.expected : 0)
                    << c.name << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(plane.opens, 1u);
        EXPECT_EQ(plane.lastOpenMode, OPEN_UPDATE);
        EXPECT_EQ(plane.closes, 1u);
    }
}

TEST(BlackLevelTest, PositionsFollowAbsoluteLineAndColumnParity) {
    const uint16_t levels[4] = {1, 2, 3, 4};
    ByteStream plane;
    plane.setSamples(std::vector<uint16_t>(5 * 3, 10));  // odd width: parity restarts per line
    ASSERT_EQ(subtractBlack(planeOf(5, 3), PictureProperties{}, plane.get(), levels), 0);
    const std::vector<uint16_t> expected = {9, 8, 9, 8, 9, 7, 6, 7, 6, 7, 9, 8, 9, 8, 9};
    EXPECT_EQ(plane.samples(), expected);
}

TEST(BlackLevelTest, StreamFailuresAreReturned) {
    const uint16_t levels[4] = {0, 0, 0, 0};
    {
        ByteStream plane;
        plane.setSamples(std::vector<uint16_t>(16, 1));
        plane.openResult = 0x44;
        EXPECT_EQ(subtractBlack(planeOf(4, 4), PictureProperties{}, plane.get(), levels), 0x44);
    }
    {
        ByteStream plane;
        plane.setSamples(std::vector<uint16_t>(16, 1));
        // Fails after the stream is open, so the error must come back and the stream must still be
        // closed.
        plane.failReadCall = 3;
        EXPECT_EQ(subtractBlack(planeOf(4, 4), PictureProperties{}, plane.get(), levels), 0x7001);
        EXPECT_EQ(plane.closes, 1u);
    }
    {
        ByteStream plane;
        plane.setSamples(std::vector<uint16_t>(16, 1));
        plane.failWriteCall = 2;
        EXPECT_EQ(subtractBlack(planeOf(4, 4), PictureProperties{}, plane.get(), levels), 0x7001);
    }
}

}  // namespace
}  // namespace rawmill
