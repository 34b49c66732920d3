// The export measuring the grey point of a picture, and using given gains instead.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "caller_streams.h"
#include "export_fixture.h"
#include "rawmill/rawmill.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace rawmill::testing {
namespace {

// ---- grey point ----

// A mosaic whose four colour-filter positions hold the given levels above black.
rawwriter::Mosaic positionLevels(uint16_t width, uint16_t height, std::array<uint16_t, 4> levels) {
    rawwriter::Mosaic m(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The sum is computed as int, hence the cast back to 16 bits. Levels count from black,
            // so a level of 1 is one step above it and not a raw value of 1.
            m.at(x, y) = uint16_t(rawwriter::kDefaultBlackLevel +
                                  levels[size_t(rawwriter::filterPosition(x, y))]);
        }
    }
    return m;
}

// The window keeps a 24-site border on every side, so a grey area may reach past its edge.
PictureProperties borderedProperties(uint16_t width, uint16_t height) {
    // A 192 x 128 sensor gets a window of 144 x 80 whose origin is at sensor position 24,24.
    return developable(width, height, 24, 24, uint16_t(width - 48), uint16_t(height - 48));
}

int32_t developGreyPoint(const rawwriter::Mosaic& mosaic, const PictureProperties& properties,
                         int32_t x, int32_t y, DevelopParams& params) {
    CallerSource source(containerOf(mosaic, properties));
    CallerDestination destination;
    // Whatever the caller passed in `params` is overwritten here. The export writes the measured
    // gains back into the same record, which is how the tests get to read them.
    params = validOptions();
    // This mode with `gainsValid` still 0 asks for a measurement at the point; with `gainsValid`
    // at 1 it takes the gains in the record, as the last test here does.
    params.whiteBalanceMode = 0xFFFF;
    params.greyPointX = x;
    params.greyPointY = y;
    return develop(source, DEVELOP_SMALL, OUTPUT_RGB8, &params, destination);
}

TEST_F(ExportTest, GreyPointOnANeutralPatchGivesEqualGains) {
    DevelopParams params{};
    ASSERT_EQ(developGreyPoint(positionLevels(kWidth, kHeight, {900, 900, 900, 900}),
                               developable(kWidth, kHeight), 10, 6, params),
              RESULT_OK);
    EXPECT_EQ(params.gainsValid, 1);
    for (int p = 0; p < 4; ++p) {
        // The level cancels out: with k = (900 + 900) x 832, each gain is k / (2 x 900) = 832.
        EXPECT_EQ(int32_t{params.whiteBalanceGains[p]}, 832) << "position " << p;
    }
}

TEST_F(ExportTest, GreyPointLimitsOnlyTheRedAndBlueGains) {
    // Averages 1, 1, 3967, 1: k = 3968 x 832; red and blue would need k / 2.
    DevelopParams params{};
    ASSERT_EQ(developGreyPoint(positionLevels(kWidth, kHeight, {1, 1, 3967, 1}),
                               developable(kWidth, kHeight), 0, 0, params),
              RESULT_OK);
    // The two middle positions set k: 3968 x 832 = 3301376. Position 1 averages 1 and gets
    // 1650688, far above 16384, which shows that its gain is not limited. Position 2 gets 3301376
    // / 7934, cut to 416. The outer two would also reach 1650688 but stop at 16384.
    const int32_t k = (1 + 3967) * 832;
    EXPECT_EQ(int32_t{params.whiteBalanceGains[0]}, 16384);
    EXPECT_EQ(int32_t{params.whiteBalanceGains[1]}, k / 2);
    EXPECT_EQ(int32_t{params.whiteBalanceGains[2]}, k / (2 * 3967));
    EXPECT_EQ(int32_t{params.whiteBalanceGains[3]}, 16384);
}

TEST_F(ExportTest, GreyPointPositionMustLieInsideTheWindowAndThePlane) {
    const PictureProperties bordered = borderedProperties(kWidth, kHeight);
    const int32_t windowWidth = kWidth - 48;
    const int32_t windowHeight = kHeight - 48;
    const rawwriter::Mosaic mosaic = positionLevels(kWidth, kHeight, {700, 800, 800, 600});
    struct Case {
        int32_t x, y;
        const PictureProperties* properties;
        int32_t expected;
    };
    const PictureProperties wholeSensor = developable(kWidth, kHeight);
    // The accepted and refused points fit an area of 20 x 20 sites that starts at the point. On
    // the whole sensor x = 172 covers columns 172 to 191, the last one; x = 173 would need column
    // 192. In the bordered picture x = 143 is sensor column 167 and ends at 186, so there the
    // window limits the point and not the plane.
    const Case cases[] = {
        {windowWidth - 1, 0, &bordered, RESULT_OK},  // reaches 19 columns into the border
        {0, windowHeight - 1, &bordered, RESULT_OK},
        {windowWidth, 0, &bordered, RESULT_BAD_PARAMETER},
        {0, windowHeight, &bordered, RESULT_BAD_PARAMETER},
        {-1, 0, &bordered, RESULT_BAD_PARAMETER},
        {0, -1, &bordered, RESULT_BAD_PARAMETER},
        {kWidth - 20, 0, &wholeSensor, RESULT_OK},
        {kWidth - 19, 0, &wholeSensor, RESULT_BAD_PARAMETER},  // would read past the plane
        {0, kHeight - 19, &wholeSensor, RESULT_BAD_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        DevelopParams params{};
        EXPECT_EQ(developGreyPoint(mosaic, *c.properties, c.x, c.y, params), c.expected);
    }
}

TEST_F(ExportTest, GivenGainsAreUsedWithoutMeasuring) {
    DevelopParams params = validOptions();
    params.whiteBalanceMode = 0xFFFF;
    params.gainsValid = 1;
    params.greyPointX = 1 << 20;  // would be refused if it were read
    const int32_t gains[4] = {1900, 1024, 1030, 1500};
    std::memcpy(params.whiteBalanceGains, gains, sizeof gains);
    CallerSource source(flatContainer());
    CallerDestination destination;
    ASSERT_EQ(develop(source, DEVELOP_SMALL, OUTPUT_RGB8, &params, destination), RESULT_OK);
    // The record must come back with the same four gains; a measurement would have written its own
    // over them.
    EXPECT_EQ(std::memcmp(params.whiteBalanceGains, gains, sizeof gains), 0);
}

}  // namespace
}  // namespace rawmill::testing
