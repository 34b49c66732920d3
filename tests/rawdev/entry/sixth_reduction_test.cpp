/*
 * Checks the reduction of a full sensor plane to one sixth of its width and height. Single
 * channels are compared on random samples with a slow reference written out in this code. The
 * complete reduction is checked with a uniform plane and with a four-level mosaic, which show the
 * area that gets written and the layout of the result. Failed allocations, a refused open and a
 * short plane must each end with their own code, and after every test the fixture looks for
 * leftover temporary files and blocks.
 */
#include "entry/sixth_reduction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "buffers/block_allocator.h"
#include "buffers/work_buffer.h"
#include "input/picture_properties.h"
#include "input/plane_geometry.h"
#include "rawdev/export/caller_streams.h"

namespace rawmill {
namespace {

using testing::TemporaryFolderGuard;

// Words 7 and 8 hold the last column and row and not the size, so a width of 48 gives 47. The
// remaining words stay zero.
PictureGeometry sensor(uint16_t width, uint16_t height) {
    PictureGeometry g{};
    g.word[1] = width;
    g.word[2] = height;
    g.word[7] = uint16_t(width - 1);
    g.word[8] = uint16_t(height - 1);
    return g;
}

// A memory plane holding `samples`, released with its data.
struct Plane {
    // Owned by this struct. A Plane must not be copied, since both destructors would release the
    // same buffer.
    WorkBuffer* buffer;
    explicit Plane(const std::vector<uint16_t>& samples)
        : buffer(createMemoryBuffer(uint32_t(samples.size() * 2), PROGRESS_NONE, nullptr)) {
        std::memcpy(bufferData(buffer), samples.data(), samples.size() * 2);
    }
    ~Plane() { releaseMemoryBuffer(buffer, 1); }
};

// The plain form of one channel's reduction, straight from the per-line formulas; a same-colour
// sample past the plane takes the last one of its phase.
std::vector<uint16_t> referenceChannel(const std::vector<uint16_t>& plane, uint32_t width,
                                       uint32_t height, int phase) {
    // The phase selects the sensor row by its half and the column by its inverted low bit: phase 0
    // is row 0, column 1, phase 1 is row 0, column 0, and phases 2 and 3 repeat this on row 1.
    const uint32_t pl = uint32_t(phase) / 2, pc = 1 - uint32_t(phase) % 2;
    // The output size is rounded down to even, so that it holds whole 2 x 2 cells: a width of 54
    // gives w6 = 9 and ws = 8.
    const uint32_t w6 = width / 6, h6 = height / 6, ws = w6 & ~1u, hs = h6 & ~1u;
    const uint32_t wt = 2 * w6, ht = 2 * h6;
    auto s = [&](uint32_t y, uint32_t x) -> uint32_t {
        y = std::min(y, (height - 1 - pl) / 2);
        x = std::min(x, (width - 1 - pc) / 2);
        return plane[size_t(2 * y + pl) * width + 2 * x + pc];
    };
    std::vector<uint32_t> t(size_t{wt} * ht);
    // Each group takes three lines of the channel, interpolates them to four and averages those to
    // two; the loops further down bring the two to one output line. The fourth input line, d, is
    // also line a of the next group.
    for (uint32_t g = 0; g < h6; ++g) {
        std::vector<uint32_t> r[4];
        for (auto& line : r) {
            line.resize(4 * w6);
        }
        for (uint32_t i = 0; i < w6; ++i) {
            const uint32_t y = 3 * g, x = 3 * i;
            auto a = [&](uint32_t k) { return s(y, x + k); };
            auto b = [&](uint32_t k) { return s(y + 1, x + k); };
            auto c = [&](uint32_t k) { return s(y + 2, x + k); };
            auto d = [&](uint32_t k) { return s(y + 3, x + k); };
            // The four values sit at positions 0, 0.75, 1.5 and 2.25 between the samples. With
            // a(0) = 100 and a(1) = 200 the second is 700 / 4 = 175.
            uint32_t* v = &r[0][4 * i];
            v[0] = a(0);
            v[1] = (a(0) + 3 * a(1)) / 4;
            v[2] = (a(1) + a(2)) / 2;
            v[3] = (3 * a(2) + a(3)) / 4;
            v = &r[1][4 * i];
            v[0] = (a(0) + 3 * b(0)) / 4;
            // Both directions are weighted in one sum and divided once. Dividing per direction
            // would drop remainders twice and could miss the exact match the test asks for.
            v[1] = (a(0) + 3 * a(1) + 3 * b(0) + 9 * b(1)) / 16;
            v[2] = (a(1) + a(2) + 3 * b(1) + 3 * b(2)) / 8;
            v[3] = (3 * a(2) + a(3) + 9 * b(2) + 3 * b(3)) / 16;
            v = &r[2][4 * i];
            v[0] = (b(0) + c(0)) / 2;
            v[1] = (b(0) + 3 * b(1) + c(0) + 3 * c(1)) / 8;
            v[2] = (b(1) + b(2) + c(1) + c(2)) / 4;
            v[3] = (3 * b(2) + b(3) + 3 * c(2) + c(3)) / 8;
            v = &r[3][4 * i];
            v[0] = (3 * c(0) + d(0)) / 4;
            v[1] = (3 * c(0) + 9 * c(1) + d(0) + 3 * d(1)) / 16;
            v[2] = (3 * c(1) + 3 * c(2) + d(1) + d(2)) / 8;
            v[3] = (9 * c(2) + 3 * c(3) + 3 * d(2) + d(3)) / 16;
        }
        for (uint32_t j = 0; j < wt; ++j) {
            t[size_t(2 * g) * wt + j] =
                (r[0][2 * j] + r[0][2 * j + 1] + r[1][2 * j] + r[1][2 * j + 1]) / 4;
            t[size_t(2 * g + 1) * wt + j] =
                (r[2][2 * j] + r[2][2 * j + 1] + r[3][2 * j] + r[3][2 * j + 1]) / 4;
        }
    }
    auto at = [&](uint32_t y, uint32_t x) { return t[size_t(y) * wt + x]; };
    // Cells that the loops below do not reach keep this zero, and the comparison covers them too.
    std::vector<uint16_t> out(size_t{ws} * hs, 0);
    // The first line has no line above it for the four-tap filter, so it takes a plain 2 x 2
    // average.
    for (uint32_t c = 0; c + 1 < w6; ++c) {
        out[c] = uint16_t((at(0, 2 * c) + at(0, 2 * c + 1) + at(1, 2 * c) + at(1, 2 * c + 1)) / 4);
    }
    const uint32_t weight[4] = {1, 3, 3, 1};
    for (uint32_t n = 1; n + 1 < h6; ++n) {
        uint32_t sum = 0;
        for (uint32_t dy = 0; dy < 4; ++dy) {
            sum += weight[dy] * (at(2 * n - 1 + dy, 0) + at(2 * n - 1 + dy, 1));
        }
        // Column 0 has no left neighbour and is filtered only vertically. The weights add up to 8
        // over two columns, hence 16.
        out[size_t(n) * ws] = uint16_t(sum / 16);
        for (uint32_t c = 1; c + 1 < w6; ++c) {
            sum = 0;
            for (uint32_t dy = 0; dy < 4; ++dy) {
                for (uint32_t dx = 0; dx < 4; ++dx) {
                    sum += weight[dy] * weight[dx] * at(2 * n - 1 + dy, 2 * c - 1 + dx);
                }
            }
            // The weights add up to 8 in each direction, hence 64. With w6 = 16 the last output
            // column stays zero, while with w6 = 9 the rounded width of 8 is filled completely.
            out[size_t(n) * ws + c] = uint16_t(sum / 64);
        }
    }
    return out;
}

class SixthReductionTest : public ::testing::Test {
  protected:
    // Runs after the test body, when its local planes have already been released, so the block
    // count must be back at its starting value.
    void TearDown() override {
        EXPECT_TRUE(temporary.leftovers().empty());
        EXPECT_EQ(liveBlockCount(), blocksBefore);
    }
    TemporaryFolderGuard temporary;
    size_t blocksBefore = liveBlockCount();
};

struct Size {
    uint16_t width, height;
};
// Multiples of six reach past the plane on the right and at the bottom; odd and even w6 and h6.
constexpr Size kSizes[] = {{48, 48}, {54, 60}, {58, 50}, {64, 66}, {50, 62}};

TEST_F(SixthReductionTest, EveryPhaseMatchesThePlainForm) {
    // The fixed seed gives the same samples on each run, so a mismatch can be repeated.
    std::mt19937 random(7);
    for (Size size : kSizes) {
        const PictureGeometry g = sensor(size.width, size.height);
        const PlaneGeometry full = fullPlaneGeometry(g), sixth = sixthPlaneGeometry(g);
        std::vector<uint16_t> samples(size_t{size.width} * size.height);
        for (uint16_t& v : samples) {
            v = uint16_t(random() % 4096);
        }
        Plane plane(samples);
        for (int phase = 0; phase < kSixthPlaneCount; ++phase) {
            SCOPED_TRACE(::testing::Message()
                         << size.width << " x " << size.height << " phase " << phase);
            // Starts at zero like the reference, so a write into a cell that should stay untouched
            // shows up as a difference.
            std::vector<uint16_t> out(size_t{sixth.sensorWidth()} * sixth.sensorHeight(), 0);
            ASSERT_EQ(reduceChannel(plane.buffer, full, sixth, out.data(), phase), RESULT_OK);
            EXPECT_EQ(out, referenceChannel(samples, size.width, size.height, phase));
        }
    }
}

TEST_F(SixthReductionTest, UniformPlaneStaysUniformInTheWrittenArea) {
    constexpr uint16_t kLevel = 3001;
    for (Size size : kSizes) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        const PictureGeometry g = sensor(size.width, size.height);
        const PlaneGeometry full = fullPlaneGeometry(g), sixth = sixthPlaneGeometry(g);
        const uint32_t w6 = size.width / 6, h6 = size.height / 6;
        const uint32_t ws = sixth.sensorWidth(), hs = sixth.sensorHeight();
        ASSERT_EQ(ws, w6 & ~1u);
        Plane plane(std::vector<uint16_t>(size_t{size.width} * size.height, kLevel));
        // Room for four planes one after another: the mosaic comes first, then the planes 1 to 3
        // checked below.
        std::vector<uint16_t> planes(size_t{4} * ws * hs, 0);
        ASSERT_EQ(reduceToSixth(plane.buffer, full, sixth, planes.data()), RESULT_OK);
        // Lines from h6 - 1 and columns from w6 - 1 on are never written.
        auto written = [&](uint32_t y, uint32_t x) { return y + 1 < h6 && x + 1 < w6; };
        for (int k = 1; k < 4; ++k) {
            for (uint32_t y = 0; y < hs; ++y) {
                for (uint32_t x = 0; x < ws; ++x) {
                    ASSERT_EQ(planes[size_t(k) * ws * hs + y * ws + x], written(y, x) ? kLevel : 0)
                        << "plane " << k << " at " << x << "," << y;
                }
            }
        }
        // The mosaic averages each 2 x 2 cell, unwritten sites counting as 0.
        for (uint32_t y = 0; y < hs; ++y) {
            for (uint32_t x = 0; x < ws; ++x) {
                const uint32_t cy = y & ~1u, cx = x & ~1u;
                const uint32_t sites = written(cy, cx) + written(cy, cx + 1) + written(cy + 1, cx) +
                                       written(cy + 1, cx + 1);
                ASSERT_EQ(planes[y * ws + x], kLevel * sites / 4) << "mosaic at " << x << "," << y;
            }
        }
    }
}

TEST_F(SixthReductionTest, MosaicSitesCarryTheirOwnChannel) {
    // Each colour-filter position at its own level: the mosaic keeps the layout of the sensor.
    const uint16_t levels[4] = {400, 1200, 2000, 2800};
    const uint16_t width = 96, height = 96;
    std::vector<uint16_t> samples(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Row parity picks the pair and column parity the entry within it, so an odd row and
            // even column hold 2000.
            samples[y * width + x] = levels[2 * (y & 1) + (x & 1)];
        }
    }
    const PictureGeometry g = sensor(width, height);
    const PlaneGeometry full = fullPlaneGeometry(g), sixth = sixthPlaneGeometry(g);
    const uint32_t ws = sixth.sensorWidth();
    Plane plane(samples);
    std::vector<uint16_t> planes(size_t{4} * ws * sixth.sensorHeight(), 0);
    ASSERT_EQ(reduceToSixth(plane.buffer, full, sixth, planes.data()), RESULT_OK);
    // w6 = h6 = 16: line and column 15 stay unwritten, so the cells from 14 on are mixed.
    for (uint32_t y = 0; y < 14; ++y) {
        for (uint32_t x = 0; x < 14; ++x) {
            ASSERT_EQ(planes[y * ws + x], levels[2 * (y & 1) + (x & 1)]) << x << "," << y;
        }
    }
}

TEST_F(SixthReductionTest, AllocationAndStreamFailuresEndThePassCleanly) {
    const PictureGeometry g = sensor(60, 60);
    const PlaneGeometry full = fullPlaneGeometry(g), sixth = sixthPlaneGeometry(g);
    Plane plane(std::vector<uint16_t>(3600, 100));
    std::vector<uint16_t> out(size_t{4} * sixth.sensorWidth() * sixth.sensorHeight(), 0);

    // The plane and the output exist before the hook starts to refuse, so only allocations made by
    // the reduction fail. The previous hook must be put back before the next checks.
    const AllocationHook previous = setAllocationHook([](size_t) { return false; });
    EXPECT_EQ(reduceToSixth(plane.buffer, full, sixth, out.data()), RESULT_NO_MEMORY);
    setAllocationHook(previous);

    // A plane stream that refuses to open ends the first pass with its own code.
    StreamInterface refusing = *plane.buffer;
    // Only the copy gets the refusing callback; the plane itself stays usable for the last check.
    refusing.open = [](void*, uint32_t, int32_t* result) { *result = 0x6A6A; };
    EXPECT_EQ(reduceToSixth(&refusing, full, sixth, out.data()), 0x6A6A);

    // A plane that reads short (a plane smaller than its geometry says).
    const PictureGeometry larger = sensor(60, 66);
    // The geometry claims 66 lines but the plane holds 60, so the data runs out during the
    // reduction. The output buffer is still large enough, because 66 / 6 = 11 is rounded down to
    // the same 10 lines.
    EXPECT_EQ(reduceToSixth(plane.buffer, fullPlaneGeometry(larger), sixthPlaneGeometry(larger),
                            out.data()),
              RESULT_IO_FAILURE);
}

}  // namespace
}  // namespace rawmill
