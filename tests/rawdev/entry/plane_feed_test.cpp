/*
 * Finishes sensor planes in two ways and expects the same bytes: once with whole-plane steps in
 * turn, once through a PlaneFeed that receives raw bytes as a decoder's stream and finishes lines
 * as they arrive. The feed's target is opened before it is written to, and readers wait on the
 * feed for a number of finished bytes. Other tests settle which planes the feed accepts and how
 * waiting readers are let go.
 */
#include "entry/plane_feed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "buffers/work_buffer.h"
#include "input/black_level.h"
#include "input/border_fill.h"
#include "input/picture_properties.h"
#include "rawdev/input/plane_geometry_of.h"

namespace rawmill {
namespace {

using testing::planeGeometryOf;

// The four levels differ, so a feed that applied one of them in the wrong place would not match
// the steps in turn.
constexpr uint16_t kBlack[4] = {130, 270, 90, 410};

// Owns one plane's memory buffer, two bytes a sample, and releases it on destruction. Copies are
// forbidden because two owners would release the same buffer. A plane is declared before the feed
// that uses it, so the feed is destroyed first.
struct OwnedPlane {
    explicit OwnedPlane(const PlaneGeometry& g)
        : buffer(createMemoryBuffer(2u * g.sensorWidth() * g.sensorHeight(), PROGRESS_NONE,
                                    nullptr)) {}
    ~OwnedPlane() { releaseMemoryBuffer(buffer, 1); }
    OwnedPlane(const OwnedPlane&) = delete;
    OwnedPlane& operator=(const OwnedPlane&) = delete;
    std::vector<uint8_t> bytes() const {
        const uint8_t* data = bufferData(buffer);
        // The cast relies on the buffer coming from createMemoryBuffer, whose context is read as a
        // MemoryStore.
        return {data, data + static_cast<const MemoryStore*>(buffer->context)->size};
    }
    WorkBuffer* buffer;
};

// Samples run from 0 to 4095, so some lie below the levels in kBlack and the low end of the
// subtraction is exercised too. The same seed repeats the same plane.
std::vector<uint8_t> randomSamples(const PlaneGeometry& g, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(2u * g.sensorWidth() * g.sensorHeight());
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const uint16_t sample = static_cast<uint16_t>(random() % 4096);
        std::memcpy(&bytes[i], &sample, 2);
    }
    return bytes;
}

// The plane as the steps leave it one after the other: written whole, black level off, borders.
std::vector<uint8_t> planeInTurn(const PlaneGeometry& g, const std::vector<uint8_t>& raw) {
    OwnedPlane plane(g);
    std::memcpy(bufferData(plane.buffer), raw.data(), raw.size());
    const auto unused = std::make_unique<PictureProperties>();
    EXPECT_EQ(subtractBlack(g, *unused, plane.buffer, kBlack), RESULT_OK);
    EXPECT_EQ(fillBorders(g, *unused, plane.buffer), RESULT_OK);
    return plane.bytes();
}

// The same samples written through the feed in pieces of `piece` bytes, as a decoder flushes.
std::vector<uint8_t> planeThroughFeed(const PlaneGeometry& g, const std::vector<uint8_t>& raw,
                                      uint32_t piece) {
    OwnedPlane plane(g);
    PlaneFeed feed(plane.buffer, g, kBlack);
    StreamInterface* target = feed.decoderTarget();
    int32_t result = -1;
    target->open(target->context, OPEN_CREATE, &result);
    EXPECT_EQ(result, RESULT_OK);
    for (size_t at = 0; at < raw.size(); at += piece) {
        // The last piece may be shorter: a 64 x 48 plane has 6144 bytes, so pieces of 1000 make
        // six full writes and one of 144. A line there is 128 bytes, so such pieces end in the
        // middle of lines.
        uint32_t count = static_cast<uint32_t>(std::min<size_t>(piece, raw.size() - at));
        target->write(target->context, raw.data() + at, &count, &result);
        EXPECT_EQ(result, RESULT_OK);
    }
    target->close(target->context, &result);
    // A true answer means the whole plane is final, so the copy below cannot catch lines still
    // waiting for their border or black level.
    EXPECT_TRUE(feed.waitForBytes(raw.size()));
    return plane.bytes();
}

TEST(PlaneFeedTest, LinesFinishedAsTheyArriveEqualTheStepsInTurn) {
    struct Case {
        const char* name;
        PlaneGeometry geometry;
    };
    // Windows are given as left, top, width and height. In "every border" a window of 50 x 40 at
    // 6, 4 on a 72 x 60 sensor leaves 6 columns left, 16 right, 4 lines above and 16 below.
    const Case cases[] = {
        {"whole sensor", planeGeometryOf(64, 48, 0, 0, 64, 48)},
        {"every border", planeGeometryOf(72, 60, 6, 4, 50, 40)},
        {"top border half the window", planeGeometryOf(64, 60, 2, 10, 58, 21)},
        {"bottom border past its mirror", planeGeometryOf(64, 80, 0, 2, 64, 20)},
        {"side borders wider than the window", planeGeometryOf(96, 48, 30, 0, 20, 48)},
    };
    for (const Case& c : cases) {
        // The temporary plane lives until the end of this full expression, long enough for suits
        // to look at its buffer.
        ASSERT_TRUE(PlaneFeed::suits(OwnedPlane(c.geometry).buffer, c.geometry)) << c.name;
        const std::vector<uint8_t> raw = randomSamples(c.geometry, 7);
        const std::vector<uint8_t> expected = planeInTurn(c.geometry, raw);
        // A line at a time, pieces that split lines, and the decoder's own flush size.
        for (const uint32_t piece : {2u * c.geometry.sensorWidth(), 1000u, 12800u}) {
            EXPECT_EQ(planeThroughFeed(c.geometry, raw, piece), expected)
                << c.name << ", pieces of " << piece;
        }
    }
}

TEST(PlaneFeedTest, SuitsOnlyMemoryPlanesWhoseTopBorderMirrorsWindowLines) {
    // The top border's farthest mirror is line 24: a window line only when the window ends below.
    const PlaneGeometry fits = planeGeometryOf(64, 60, 0, 12, 64, 13);
    const PlaneGeometry tallTop = planeGeometryOf(64, 60, 0, 12, 64, 12);
    OwnedPlane plane(fits);
    EXPECT_TRUE(PlaneFeed::suits(plane.buffer, fits));
    EXPECT_FALSE(PlaneFeed::suits(plane.buffer, tallTop));
    EXPECT_FALSE(PlaneFeed::suits(nullptr, fits));
}

TEST(PlaneFeedTest, ReadersWaitForTheirLinesAndAnAbandonReleasesThem) {
    const PlaneGeometry g = planeGeometryOf(64, 48, 0, 4, 64, 40);
    OwnedPlane plane(g);
    PlaneFeed feed(plane.buffer, g, kBlack);
    StreamInterface* target = feed.decoderTarget();
    int32_t result = 0;
    target->open(target->context, OPEN_CREATE, &result);
    const std::vector<uint8_t> raw = randomSamples(g, 3);
    const uint32_t lineBytes = 2u * g.sensorWidth();

    // Each reader adds 1 when its lines arrive and 100 when it is turned away, so the sum shows
    // how each wait ended: 1 after the first, 101 after both.
    std::atomic<int> released{0};
    std::thread firstLines([&] { released += feed.waitForBytes(2 * lineBytes) ? 1 : 100; });
    // Lines 0..7 arrive: the top border (lines 0..3) mirrors lines up to 8, so nothing is final.
    uint32_t count = 8 * lineBytes;
    target->write(target->context, raw.data(), &count, &result);
    // This only gives the reader a chance to run. A reader that has not started yet also leaves 0,
    // so slow scheduling cannot fail the check.
    std::this_thread::yield();
    EXPECT_EQ(released.load(), 0);
    count = lineBytes;
    target->write(target->context, raw.data() + 8 * lineBytes, &count, &result);
    firstLines.join();
    EXPECT_EQ(released.load(), 1);

    std::thread lastLine([&] { released += feed.waitForBytes(raw.size()) ? 1 : 100; });
    // Only 9 of the 48 lines were written, so the abandon alone can end this wait, whether the
    // reader is already waiting or comes later.
    feed.abandon();
    lastLine.join();
    EXPECT_EQ(released.load(), 101);
    // After an abandon even a line that was already final is refused.
    EXPECT_FALSE(feed.waitForBytes(lineBytes));
}

}  // namespace
}  // namespace rawmill
