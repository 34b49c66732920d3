// The RAW writer's default records must derive cleanly: every test and demo picture starts from
// them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "input/container_reader.h"
#include "input/picture_properties.h"
#include "input/property_reader.h"
#include "pipeline/develop_parameters.h"
#include "rawdev/input/sensor_streams.h"
#include "rawmill/rawmill.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"

namespace rawmill {
namespace {

// The result code of one derivation, kept with the state it filled, so that a test can assert the
// code first and then read gains from the same run. The state also holds a pointer to the picture
// properties, so the properties passed in should outlive it.
struct Derived {
    int32_t result;
    DevelopState state;
};

// Starts from a zeroed state, so every setting but the two arguments is 0, and passes a zeroed
// option block of kOptionBlockSize bytes. The tuning is discarded on return.
Derived derive(const PictureProperties& properties, int16_t mode, int32_t temperature) {
    Derived d{};
    d.state.whiteBalanceMode = mode;
    d.state.customTemperature = temperature;
    ColourTuning tuning{};
    std::array<uint8_t, kOptionBlockSize> options{};
    d.result = deriveDevelopParameters(d.state, tuning, &properties, options.data());
    return d;
}

// The custom temperature is passed as 0, so a colour temperature above 2000 can't simply be the
// argument handed back.
TEST(DefaultRecordsDevelopTest, EveryPresetDerivesNeutralGains) {
    const PictureProperties properties = rawwriter::defaultProperties(64, 48);
    for (int16_t mode = 0; mode <= 8; ++mode) {
        const Derived d = derive(properties, mode, 0);
        ASSERT_EQ(d.result, RESULT_OK) << "mode " << mode;
        EXPECT_GT(d.state.colourTemperature, 2000) << "mode " << mode;
        // Neutral here means that positions 1 to 3 equal position 0; the size of the gain itself
        // is not pinned.
        for (int p = 1; p < 4; ++p) {
            EXPECT_EQ(whiteBalanceGain(d.state, p), whiteBalanceGain(d.state, 0)) << mode;
        }
    }
}

// A custom temperature near the presets' daylight gives gains close to the neutral preset
// gains; warmer light lowers red and raises blue.
TEST(DefaultRecordsDevelopTest, CustomTemperaturesGiveSensibleGains) {
    const PictureProperties properties = rawwriter::defaultProperties(64, 48);
    // One position is enough as the reference, because the preset test above requires all four to
    // be equal.
    const int32_t neutral = whiteBalanceGain(derive(properties, 0, 0).state, 0);
    const Derived daylight = derive(properties, 9, 5200);
    ASSERT_EQ(daylight.result, RESULT_OK);
    for (int p = 0; p < 4; ++p) {
        // The division is on integers: a neutral gain of 1000 would allow 125 either way.
        EXPECT_LE(std::abs(whiteBalanceGain(daylight.state, p) - neutral), neutral / 8)
            << "position " << p << " gain " << whiteBalanceGain(daylight.state, p);
    }
    const Derived tungsten = derive(properties, 9, 3000);
    ASSERT_EQ(tungsten.result, RESULT_OK);
    EXPECT_LT(whiteBalanceGain(tungsten.state, 0), whiteBalanceGain(daylight.state, 0));
    EXPECT_GT(whiteBalanceGain(tungsten.state, 3), whiteBalanceGain(daylight.state, 3));
    for (const Derived* d : {&daylight, &tungsten}) {
        for (int p = 0; p < 4; ++p) {
            EXPECT_GT(whiteBalanceGain(d->state, p), 0) << p;
            EXPECT_LT(whiteBalanceGain(d->state, p), 4096) << p;
        }
    }
}

TEST(DefaultRecordsDevelopTest, CameraSettingsAndLevelsDeriveEverywhere) {
    const PictureProperties properties = rawwriter::defaultProperties(64, 48);
    // All four settings move together, so five combinations are covered and mixed levels are not.
    for (int16_t level = -2; level <= 2; ++level) {
        // A fresh state for each level keeps one derivation from influencing the next.
        Derived d{};
        d.state.toneLevel = level;
        d.state.colourLevel = level;
        d.state.hueLevel = level;
        d.state.sharpnessLevel = level;
        ColourTuning tuning{};
        // Unlike derive, this passes a null option block, so derivation has to succeed without
        // one.
        ASSERT_EQ(deriveDevelopParameters(d.state, tuning, &properties, nullptr), RESULT_OK)
            << level;
        EXPECT_GT(d.state.colourSystemLevels[0], 0);
    }
    // Mode -1 lies outside the presets 0 to 8 and the custom mode 9; only its result code is
    // checked.
    const Derived asShot = derive(properties, -1, 0);
    ASSERT_EQ(asShot.result, RESULT_OK);
}

// The default records written into a container and read back (in both byte orders) derive
// exactly as the records themselves.
TEST(DefaultRecordsDevelopTest, ContainerReadBackDerivesLikeTheRecords) {
    const PictureProperties written = rawwriter::defaultProperties(32, 24);
    const Derived direct = derive(written, 9, 4200);
    ASSERT_EQ(direct.result, RESULT_OK);
    for (const rawwriter::ByteOrder order :
         {rawwriter::ByteOrder::Little, rawwriter::ByteOrder::Big}) {
        rawwriter::ContainerOptions options;
        options.order = order;
        // The mosaic is mere payload, since the test compares records and does not decode the
        // samples.
        testing::ByteStream source(
            rawwriter::buildContainer(rawwriter::Mosaic(32, 24, 300), written, options));
        HeapCopy copy{};
        ASSERT_EQ(readContainerHeader(source.get(), &copy), RESULT_OK);
        PictureProperties read{};
        const int32_t readResult = readPictureProperties(&copy, &read);
        // Released before the assertion, because a failing ASSERT returns from the test at once
        // and would skip the release. The properties are used afterwards, so they must not refer
        // to the heap copy.
        releaseHeapCopy(&copy);
        ASSERT_EQ(readResult, RESULT_OK);

        const Derived back = derive(read, 9, 4200);
        ASSERT_EQ(back.result, RESULT_OK);
        // Everything but the pointer to the properties must match.
        DevelopState a = direct.state;
        DevelopState b = back.state;
        a.properties = nullptr;
        b.properties = nullptr;
        // Compares the raw bytes of the whole state. A new member holding an address that differs
        // between the two runs would have to be cleared like the properties pointer.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        EXPECT_EQ(whiteBalanceGain(back.state, 0), whiteBalanceGain(direct.state, 0));
    }
}

}  // namespace
}  // namespace rawmill
