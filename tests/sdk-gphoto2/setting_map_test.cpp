// Mapping the camera's own setting texts onto the SDK's codes.
#include "setting_map.h"
#include "status_map.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>
#include <gtest/gtest.h>

namespace {

// Fractions, decimals and a trailing "s" are accepted. A zero time, a zero divisor, words and
// trailing junk as in "1/3x" must give no value, rather than 0, infinity or a partly read number.
TEST(SettingMapTest, ShutterTextsParseInEveryFormCamerasUse) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"30", 30.0},           {"1/250", 1.0 / 250},    {"0.0040s", 0.004},
        {"2.5", 2.5},           {"1/4000s", 1.0 / 4000}, {"10/10", 1.0},
        {"Bulb", std::nullopt}, {"", std::nullopt},      {"1/0", std::nullopt},
        {"auto", std::nullopt}, {"0", std::nullopt},     {"1/3x", std::nullopt}};
    for (const auto& [text, seconds] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = qxgp::parseSeconds(text);
        // Fatal, so the dereference below is reached only when both sides hold a value.
        ASSERT_EQ(parsed.has_value(), seconds.has_value());
        if (seconds) {
            EXPECT_NEAR(*parsed, *seconds, 1e-9);
        }
    }
}

// Distance is measured in stops, the base-2 logarithm of the ratio of two times, and times past
// either end of the table take the end code. The first function turns seconds into a code; the
// second turns a code into an index in the camera's own list.
TEST(SettingMapTest, ShutterCodesMapToTheNearestTimeInStops) {
    EXPECT_EQ(qxgp::nearestShutterCode(3.0), 44u);
    EXPECT_EQ(qxgp::nearestShutterCode(0.0333), 96u);  // 1/30
    EXPECT_EQ(qxgp::nearestShutterCode(0.2), 76u);     // 1/5 lies nearer 1/4 than 1/6 in stops
    EXPECT_EQ(qxgp::nearestShutterCode(60.0), 16u);    // beyond the list: its end
    EXPECT_EQ(qxgp::nearestShutterCode(1.0 / 8000), 152u);
    const std::vector<std::string> camera = {"Bulb", "30", "1/3", "1/3200", "0.0002s"};
    // Code 16 stands for the longest time and finds "30" at index 1; "Bulb" at index 0 has no time
    // and is passed over.
    EXPECT_EQ(qxgp::nearestShutterChoice(camera, 16), 1u);
    EXPECT_EQ(qxgp::nearestShutterChoice(camera, 72), 2u);   // .3 s -> 1/3
    // 1/3200 is about 0.09 stops from 1/3000, while 0.0002 s (1/5000) is about 0.74 away.
    EXPECT_EQ(qxgp::nearestShutterChoice(camera, 148), 3u);  // 1/3000 -> 1/3200
    // With no choice that parses as a time there is nothing to pick, so the result is empty
    // instead of index 0.
    EXPECT_EQ(qxgp::nearestShutterChoice({"Bulb", "Auto"}, 44), std::nullopt);
}

// Short and long spellings of a program share a code, and names outside the known programs, such
// as "Portrait", fall back to 0.
TEST(SettingMapTest, ExposureProgramsMapToShootingModes) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"M", 4}, {"Manual", 4}, {"P", 1},    {"Program", 1}, {"S", 2},       {"Tv", 2},
        {"A", 3}, {"Av", 3},     {"Bulb", 7}, {"Auto", 0},    {"Portrait", 0}};
    for (const auto& [text, mode] : cases) {
        EXPECT_EQ(qxgp::shootingModeFor(text), mode) << text;
    }
}

// Results keep the order of the input texts. Words decide where they are recognised; otherwise a
// choice is ranked against the others in the same list, so the same text can get another code in
// another list.
TEST(SettingMapTest, FormatChoicesAreReadFromWordsOrRankedAmongSiblings) {
    const auto combined = qxgp::readFormatChoices(
        {"Large Fine JPEG", "Small Normal JPEG", "RAW + Large Fine JPEG", "S1 Fine JPEG", "RAW"});
    EXPECT_EQ(combined[0].quality, 3u);
    EXPECT_EQ(combined[0].size, 0u);
    EXPECT_EQ(combined[1].quality, 2u);
    EXPECT_EQ(combined[1].size, 2u);
    // RAW outranks the JPEG word beside it: "RAW + Large Fine JPEG" is quality 4, not 3.
    EXPECT_EQ(combined[2].quality, 4u);
    EXPECT_EQ(combined[3].size, 2u);
    // "RAW" alone says nothing about size, so the size stays empty.
    EXPECT_EQ(combined[4].size, std::nullopt);

    // Ranked by dimensions, whatever the list order: the largest gets 0, the smallest 2, and both
    // sizes between them share 1.
    const auto sizes =
        qxgp::readFormatChoices({"2048x1360", "6000x4000", "1536x1024", "3000x2000"});
    EXPECT_EQ(sizes[1].size, 0u);
    EXPECT_EQ(sizes[2].size, 2u);
    EXPECT_EQ(sizes[0].size, 1u);
    EXPECT_EQ(sizes[3].size, 1u);

    // With no known word, the position in the list decides: the later choice gets the higher
    // quality.
    const auto unnamed = qxgp::readFormatChoices({"Unknown value 0001", "Unknown value 0002"});
    EXPECT_EQ(unnamed[0].quality, 2u);
    EXPECT_EQ(unnamed[1].quality, 3u);

    const auto nikon =
        qxgp::readFormatChoices({"JPEG Basic", "JPEG Normal", "NEF (Raw)", "NEF+Fine"});
    EXPECT_EQ(nikon[0].quality, 1u);
    EXPECT_EQ(nikon[2].quality, 4u);
    EXPECT_EQ(nikon[3].quality, 4u);
}

TEST(StatusMapTest, LibraryResultsMapToSdkStatuses) {
    // Each row holds the library result, the SDK status, and whether the camera counts as gone.
    // Only the I/O, USB-find and model-not-found results do; a timeout or busy camera does not.
    // The unknown -9999 ends as an internal error, like the general GP_ERROR.
    const std::tuple<int, QXStatus, bool> cases[] = {
        {GP_OK, QX_OK, false},
        {GP_ERROR_CAMERA_BUSY, QX_ERR_BUSY, false},
        {GP_ERROR_TIMEOUT, QX_ERR_TIMEOUT, false},
        {GP_ERROR_CANCEL, QX_ERR_TIMEOUT, false},
        {GP_ERROR_NOT_SUPPORTED, QX_ERR_NOT_SUPPORTED, false},
        {GP_ERROR_BAD_PARAMETERS, QX_ERR_INVALID_PARAMETER, false},
        {GP_ERROR_NO_SPACE, QX_ERR_CARD_FULL, false},
        {GP_ERROR_FILE_NOT_FOUND, QX_ERR_NO_DATA, false},
        {GP_ERROR_OS_FAILURE, QX_ERR_FILE, false},
        {GP_ERROR_IO, QX_ERR_DEVICE_GONE, true},
        {GP_ERROR_IO_USB_FIND, QX_ERR_DEVICE_GONE, true},
        {GP_ERROR_MODEL_NOT_FOUND, QX_ERR_DEVICE_GONE, true},
        {GP_ERROR, QX_ERR_INTERNAL, false},
        {-9999, QX_ERR_INTERNAL, false}};
    for (const auto& [result, status, gone] : cases) {
        EXPECT_EQ(qxgp::statusFor(result), status) << result;
        EXPECT_EQ(qxgp::meansCameraGone(result), gone) << result;
    }
}

}  // namespace
