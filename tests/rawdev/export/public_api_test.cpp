// The rawmill_ calls as a host makes them: the shape query against what a development delivers,
// the per-call thread count against the original export, the container's facts, the sensor
// plane, an older caller's record, and clear codes for every argument the calls refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "golden_cases.h"

namespace rawmill::testing {
namespace {

// Builds the container bytes afresh on each call. Only the byte order comes from the case; the
// other container options keep their defaults. The shape query, the original export and
// rawmill_develop can therefore each read an equal container through a source of their own.
std::vector<uint8_t> goldenContainer(const GoldenCase& c) {
    rawwriter::ContainerOptions container;
    container.order = c.order;
    return rawwriter::buildContainer(goldenMosaic(c), goldenProperties(c), container);
}

// Starts from the initialiser because the calls check the size field, then sets the three fields
// that vary. A thread count of 0 is accepted too, as the shape test below relies on it.
RawmillDevelopOptions optionsFor(const GoldenCase& c, int32_t threads) {
    RawmillDevelopOptions options = RAWMILL_DEVELOP_OPTIONS_INIT;
    options.mode = c.mode;
    options.pictureType = c.pictureType;
    options.threads = threads;
    return options;
}

// The size must be filled in before the call: a shape record with a wrong size is refused, as the
// refusal test shows with size 4.
RawmillShape emptyShape() {
    RawmillShape shape{};
    shape.size = sizeof shape;
    return shape;
}

// Queries the shape first, then develops the same picture with the same options and holds the
// delivered rows against the answer. The query gets no development record, so the shape must not
// depend on one.
TEST_F(ExportTest, ShapeQueryMatchesTheRowsOfEveryGoldenDevelopment) {
    for (const GoldenCase& c : goldenCases()) {
        SCOPED_TRACE(c.name);
        const RawmillDevelopOptions options = optionsFor(c, 0);
        CallerSource queried(goldenContainer(c));
        RawmillShape shape = emptyShape();
        ASSERT_EQ(rawmill_develop_shape(queried.get(), &options, &shape), RESULT_OK);
        // Whatever the query opened it must also have closed by the time it returns.
        EXPECT_EQ(queried.opens, queried.closes);
        EXPECT_EQ(shape.samplesPerPixel, 3u);
        EXPECT_EQ(shape.orientation, RAWMILL_ORIENTATION_TOP_LEFT);
        // Rows are packed, with three samples per pixel and no padding: 100 columns of 2-byte
        // samples make 100 * 3 * 2 = 600 bytes.
        EXPECT_EQ(shape.rowBytes, shape.columns * 3 * shape.sampleBytes);

        CallerSource source(goldenContainer(c));
        CallerDestination destination;
        DevelopParams record = goldenRecord(c.options);
        // Cases without options pass a null record, which the call accepts; the others pass a
        // record the call may write to.
        ASSERT_EQ(rawmill_develop(source.get(), &options,
                                  c.options == GoldenOptions::None ? nullptr : &record,
                                  destination.get()),
                  RESULT_OK);
        ASSERT_EQ(destination.rows.size(), shape.rows);
        for (const std::vector<uint8_t>& row : destination.rows) {
            ASSERT_EQ(row.size(), shape.rowBytes);
        }
        // Two-byte samples come only from the full and quick modes. In the other modes a request
        // for OUTPUT_RGB16 still yields one byte per sample, so a host must size its rows from the
        // shape and not from the picture type it asked for.
        const bool fullSize = c.mode == DEVELOP_FULL || c.mode == DEVELOP_QUICK;
        EXPECT_EQ(shape.sampleBytes, fullSize && c.pictureType == OUTPUT_RGB16 ? 2u : 1u);
    }
}

// Runs each case once through the original export as the reference, then through rawmill_develop
// with three thread counts. Rows must be identical, not merely close, so splitting the work must
// not alter a single sample.
TEST_F(ExportTest, PerCallThreadsGiveTheRowsAndRecordOfTheOriginalExport) {
    for (const GoldenCase& c : goldenCases()) {
        // The original export, its thread count from the environment.
        DevelopParams originalRecord = goldenRecord(c.options);
        CallerSource originalSource(goldenContainer(c));
        CallerDestination originalRows;
        const int32_t originalResult =
            develop(originalSource, c.mode, c.pictureType, &originalRecord, originalRows);
        ASSERT_EQ(originalResult, RESULT_OK) << c.name;
        for (const int32_t threads : {1, 2, 4}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << threads << " threads");
            CallerSource source(goldenContainer(c));
            CallerDestination destination;
            // A new record for each thread count, because the call writes into it and a reused one
            // would carry the previous run's results.
            DevelopParams record = goldenRecord(c.options);
            const RawmillDevelopOptions options = optionsFor(c, threads);
            // The record is passed even for cases without options, unlike in the shape test, so
            // that what is written back can be compared for every case.
            EXPECT_EQ(rawmill_develop(source.get(), &options, &record, destination.get()),
                      RESULT_OK);
            EXPECT_EQ(destination.rows, originalRows.rows);
            // The destination's recorded reports must match as a whole, so the thread count may
            // not change their content, number or order.
            EXPECT_EQ(destination.reports, originalRows.reports);
            // What the call writes back into the caller's record is the original export's.
            EXPECT_EQ(std::memcmp(&record, &originalRecord, sizeof record), 0);
        }
    }
}

TEST_F(ExportTest, InfoReportsTheContainersFacts) {
    // Both byte orders must give the same numbers; only the bigEndian flag may differ.
    for (const auto order : {rawwriter::ByteOrder::Little, rawwriter::ByteOrder::Big}) {
        rawwriter::ContainerOptions container;
        container.order = order;
        CallerSource source(rawwriter::buildContainer(rawwriter::flatField(kWidth, kHeight, 1500),
                                                      developable(kWidth, kHeight, 6, 4, 120, 90),
                                                      container));
        RawmillInfo info{};
        info.size = sizeof info;
        ASSERT_EQ(rawmill_read_info(source.get(), &info), RESULT_OK);
        EXPECT_EQ(info.size, sizeof info);
        EXPECT_EQ(info.bigEndian, order == rawwriter::ByteOrder::Big ? 1u : 0u);
        EXPECT_EQ(info.sensorWidth, kWidth);
        EXPECT_EQ(info.sensorHeight, kHeight);
        EXPECT_EQ(info.firstColumn, 6u);
        EXPECT_EQ(info.firstRow, 4u);
        // The last column and row are inclusive. A window of 120 x 90 starting at column 6, row 4
        // ends at 6 + 120 - 1 = 125 and 4 + 90 - 1 = 93.
        EXPECT_EQ(info.lastColumn, 125u);
        EXPECT_EQ(info.lastRow, 93u);
        ASSERT_EQ(info.recordCount, uint32_t{RAWMILL_RECORD_COUNT});
        // Pins the place of the geometry tag in the list, since recordTags and recordPresent are
        // read with the same index.
        EXPECT_EQ(info.recordTags[2], kTagGeometry);
        for (int i = 0; i < RAWMILL_RECORD_COUNT; ++i) {
            EXPECT_EQ(info.recordPresent[i], 1) << "record 0x" << std::hex << info.recordTags[i];
        }
        EXPECT_EQ(source.opens, source.closes);
    }
}

// The second version adds the camera's as-shot settings; a caller of the first still gets its
// fields, and nothing is written past the size it gave.
TEST_F(ExportTest, InfoGivesTheShotSettingsAndStillFillsAFirstVersionRecord) {
    // The four camera settings get different values, so a field filled from another setting's word
    // shows up.
    PictureProperties p = developable(kWidth, kHeight);
    p.shotInfo[PictureProperties::kWhiteBalanceSettingWord] = 4;
    p.cameraSettings[PictureProperties::kToneLevelWord] = 1;
    p.cameraSettings[PictureProperties::kColourLevelWord] = 2;
    p.cameraSettings[PictureProperties::kSharpnessLevelWord] = 3;
    // Read as a signed 16-bit word this is -2. The call must hand back the plain word, 0xFFFE,
    // without extending the sign to 0xFFFFFFFE.
    p.cameraSettings[PictureProperties::kHueLevelWord] = 0xFFFE;
    p.colourSpace = 2;
    const std::vector<uint8_t> container =
        containerOf(rawwriter::flatField(kWidth, kHeight, 1500), p);

    RawmillInfo info{};
    info.size = sizeof info;
    CallerSource source(container);
    ASSERT_EQ(rawmill_read_info(source.get(), &info), RESULT_OK);
    EXPECT_EQ(info.whiteBalanceSetting, 4u);
    EXPECT_EQ(info.toneLevel, 1u);
    EXPECT_EQ(info.colourLevel, 2u);
    EXPECT_EQ(info.sharpnessLevel, 3u);
    EXPECT_EQ(info.hueLevel, 0xFFFEu);
    EXPECT_EQ(info.colourSpaceWord, 2u);

    constexpr uint8_t kUntouched = 0xA5;
    RawmillInfo old;
    // Fills the whole record with a known pattern before the size is set, so that later any byte
    // the call wrote beyond the first version's end can be told from one it left alone.
    std::memset(&old, kUntouched, sizeof old);
    old.size = RAWMILL_INFO_SIZE_V1;
    CallerSource again(container);
    ASSERT_EQ(rawmill_read_info(again.get(), &old), RESULT_OK);
    EXPECT_EQ(old.size, RAWMILL_INFO_SIZE_V1);
    // The comparison starts after the size field, because the two records rightly differ there:
    // one holds the first version's size, the other the full one. Everything else in the first
    // version's range must be equal.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&old) + sizeof old.size,
                          reinterpret_cast<const uint8_t*>(&info) + sizeof info.size,
                          RAWMILL_INFO_SIZE_V1 - sizeof info.size),
              0);
    const auto* tail = reinterpret_cast<const uint8_t*>(&old) + RAWMILL_INFO_SIZE_V1;
    // The count of pattern bytes equals the length of the tail only if each byte there still holds
    // the pattern.
    EXPECT_EQ(std::count(tail, tail + (sizeof old - RAWMILL_INFO_SIZE_V1), kUntouched),
              std::ptrdiff_t(sizeof old - RAWMILL_INFO_SIZE_V1));
}

TEST_F(ExportTest, DecodeGivesTheWrittenSamplesAndTheBlackLevelTakenOff) {
    const rawwriter::Mosaic mosaic = rawwriter::seededNoise(kWidth, kHeight, 3);
    const std::vector<uint8_t> container = containerOf(mosaic, developable(kWidth, kHeight));
    const uint64_t count = uint64_t{kWidth} * kHeight;
    std::vector<uint16_t> decoded(count), black(count), borders(count);
    // Each stage starts again from the same container with its own source and plane, so no stage
    // sees another's result.
    for (auto [stage, plane] :
         {std::pair{RAWMILL_DECODE_SAMPLES, &decoded}, std::pair{RAWMILL_DECODE_BLACK, &black},
          std::pair{RAWMILL_DECODE_BORDERS, &borders}}) {
        CallerSource source(container);
        ASSERT_EQ(rawmill_decode(source.get(), stage, plane->data(), count), RESULT_OK) << stage;
    }
    EXPECT_EQ(decoded, mosaic.samples);
    const uint16_t level = rawwriter::kDefaultBlackLevel;
    const size_t centre = size_t{kHeight / 2} * kWidth + kWidth / 2;
    // Subtraction stops at zero: a sample 5 above the level becomes 5, one 5 below it becomes 0
    // and does not wrap to a large 16-bit value.
    EXPECT_EQ(black[centre], decoded[centre] > level ? decoded[centre] - level : 0);
    EXPECT_NE(borders, decoded);
}

// A call that refuses its arguments touches none of the caller's streams.
TEST_F(ExportTest, RefusedArgumentsGiveClearCodesBeforeAnyStreamCall) {
    const std::vector<uint8_t> container = flatContainer();
    // One source and one destination serve all the refused calls, so their open counts at the end
    // speak for every call made before.
    CallerSource source(container);
    CallerDestination destination;
    const RawmillDevelopOptions good = RAWMILL_DEVELOP_OPTIONS_INIT;
    RawmillShape shape = emptyShape();
    struct Case {
        const char* what;
        RawmillDevelopOptions options;
        int32_t expected;
    };
    // Changes a copy of the good options, so each case is wrong in one field only and its code can
    // come from nothing else.
    auto with = [&](auto change) {
        RawmillDevelopOptions o = good;
        change(o);
        return o;
    };
    // The options size must match exactly, as both shorter and longer ones are refused. The type
    // 0x104 has 4 in its low byte, so a check that narrowed the value to a byte would miss the
    // rest.
    const Case cases[] = {
        {"size 0", with([](auto& o) { o.size = 0; }), RAWMILL_RESULT_BAD_STRUCT_SIZE},
        {"size short", with([](auto& o) { o.size -= 4; }), RAWMILL_RESULT_BAD_STRUCT_SIZE},
        {"size long", with([](auto& o) { o.size += 8; }), RAWMILL_RESULT_BAD_STRUCT_SIZE},
        {"mode", with([](auto& o) { o.mode = 1; }), RESULT_BAD_MODE},
        {"type", with([](auto& o) { o.pictureType = 5; }), RESULT_BAD_PARAMETER},
        {"type high byte", with([](auto& o) { o.pictureType = 0x104; }), RESULT_BAD_PARAMETER},
        {"threads -1", with([](auto& o) { o.threads = -1; }), RESULT_BAD_PARAMETER},
        {"threads 65", with([](auto& o) { o.threads = 65; }), RESULT_BAD_PARAMETER},
    };
    // Both entry points must judge the options alike, so a host that got a shape will not then
    // meet a different code for the same options.
    for (const Case& c : cases) {
        EXPECT_EQ(rawmill_develop(source.get(), &c.options, nullptr, destination.get()), c.expected)
            << c.what;
        EXPECT_EQ(rawmill_develop_shape(source.get(), &c.options, &shape), c.expected) << c.what;
    }
    EXPECT_EQ(rawmill_develop(nullptr, &good, nullptr, destination.get()), RESULT_MISSING);
    EXPECT_EQ(rawmill_develop(source.get(), nullptr, nullptr, destination.get()), RESULT_MISSING);
    EXPECT_EQ(rawmill_develop(source.get(), &good, nullptr, nullptr), RESULT_MISSING);
    EXPECT_EQ(rawmill_develop_shape(nullptr, &good, &shape), RESULT_MISSING);
    EXPECT_EQ(rawmill_develop_shape(source.get(), &good, nullptr), RESULT_MISSING);
    RawmillShape oddShape = emptyShape();
    oddShape.size = 4;
    EXPECT_EQ(rawmill_develop_shape(source.get(), &good, &oddShape),
              RAWMILL_RESULT_BAD_STRUCT_SIZE);
    RawmillInfo info{};
    // Too long by 4, too short for the first version, and zero. The first version's size and the
    // full size are the ones accepted in the tests above.
    for (const uint32_t size : {uint32_t{sizeof info + 4}, RAWMILL_INFO_SIZE_V1 - 4, 0u}) {
        info.size = size;
        EXPECT_EQ(rawmill_read_info(source.get(), &info), RAWMILL_RESULT_BAD_STRUCT_SIZE) << size;
    }
    EXPECT_EQ(rawmill_read_info(source.get(), nullptr), RESULT_MISSING);
    // The loop left info.size at 0, so this also fixes the order of checks: a missing source is
    // reported before a bad size.
    EXPECT_EQ(rawmill_read_info(nullptr, &info), RESULT_MISSING);
    std::vector<uint16_t> plane(size_t{kWidth} * kHeight);
    EXPECT_EQ(rawmill_decode(source.get(), RAWMILL_DECODE_BORDERS, nullptr, plane.size()),
              RESULT_MISSING);
    EXPECT_EQ(rawmill_decode(nullptr, RAWMILL_DECODE_BORDERS, plane.data(), plane.size()),
              RESULT_MISSING);
    // The buffer is large enough here, so the unknown stage alone causes the refusal.
    EXPECT_EQ(rawmill_decode(source.get(), 3, plane.data(), plane.size()), RESULT_BAD_PARAMETER);
    EXPECT_EQ(source.opens, 0);
    EXPECT_EQ(destination.opens, 0);
    // A plane one sample short is refused once the geometry is known, before decoding.
    EXPECT_EQ(rawmill_decode(source.get(), RAWMILL_DECODE_BORDERS, plane.data(), plane.size() - 1),
              RAWMILL_RESULT_BUFFER_TOO_SMALL);
    // Unlike the refusals above, this one needs the plane's size from the container, so the source
    // is opened once, and must be closed again although the call fails.
    EXPECT_EQ(source.opens, 1);
    EXPECT_EQ(source.opens, source.closes);
}

TEST(ResultNamesTest, EveryLibraryCodeHasANameAndOthersAreStreamFailures) {
    const int32_t codes[] = {RESULT_OK,
                             RESULT_BAD_TUNING,
                             RESULT_BAD_DATA,
                             RESULT_NO_MEMORY,
                             RESULT_BAD_MODE,
                             RESULT_NOT_PRIMED,
                             RESULT_IO_FAILURE,
                             RESULT_FILE_OPEN,
                             RESULT_FILE_SEEK,
                             RESULT_FILE_TELL,
                             RESULT_FILE_READ,
                             RESULT_FILE_WRITE,
                             RESULT_NOT_OWNED,
                             RESULT_BAD_PARAMETER,
                             RESULT_MISSING,
                             RESULT_STOPPED,
                             RESULT_BAD_FORMAT,
                             RESULT_DIRECTORY_TOO_LARGE,
                             RESULT_READER_NO_MEMORY,
                             RAWMILL_RESULT_BAD_STRUCT_SIZE,
                             RAWMILL_RESULT_BUFFER_TOO_SMALL};
    std::vector<std::string> names;
    for (const int32_t code : codes) {
        // Copied into a string so that the checks below compare text and not pointers.
        const std::string name = rawmill_result_name(code);
        EXPECT_NE(name, "stream failure") << code;
        EXPECT_NE(std::string(rawmill_result_explanation(code)), "") << code;
        // Compares each name with all earlier ones, so two codes sharing a name fail, for example
        // the two different out-of-memory codes.
        for (const std::string& other : names) {
            EXPECT_NE(name, other) << code;
        }
        names.push_back(name);
    }
    EXPECT_STREQ(rawmill_result_name(RESULT_BAD_FORMAT), "malformed container");
    // Codes the library does not know, negative ones included, share one fallback name, so a host
    // can pass on whatever its own stream returned.
    EXPECT_STREQ(rawmill_result_name(0x7E000005), "stream failure");
    EXPECT_STREQ(rawmill_result_name(-1), "stream failure");
    EXPECT_STREQ(rawmill_version(), RAWMILL_LIBRARY_VERSION);
}

}  // namespace
}  // namespace rawmill::testing
