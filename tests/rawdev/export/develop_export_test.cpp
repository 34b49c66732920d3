// The export driven as a host drives it: in-memory caller streams over containers made by the
// RAW writer.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "caller_streams.h"
#include "rawmill/rawmill.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace rawmill::testing {
namespace {

constexpr uint16_t kWidth = 192;
constexpr uint16_t kHeight = 128;

// The writer's default records with the one aperture word the vertical detail stage insists on,
// so that developments with the aperture stages on can run.
PictureProperties developable(uint16_t width, uint16_t height) {
    PictureProperties p = rawwriter::defaultProperties(width, height);
    for (size_t s5 = 0; s5 < 5; ++s5) {
        const size_t word4 = 196 + 176 * s5 + 2 * 4;
        p.stageParameters[word4] = 6;
        p.stageParameters[word4 + 1] = 0;
    }
    return p;
}

PictureProperties developable(uint16_t width, uint16_t height, uint16_t left, uint16_t top,
                              uint16_t windowWidth, uint16_t windowHeight) {
    PictureProperties p = developable(width, height);
    rawwriter::setOutputWindow(p, left, top, windowWidth, windowHeight);
    return p;
}

std::vector<uint8_t> containerOf(const rawwriter::Mosaic& mosaic,
                                 const PictureProperties& properties) {
    return rawwriter::buildContainer(mosaic, properties);
}

std::vector<uint8_t> flatContainer(uint16_t width = kWidth, uint16_t height = kHeight,
                                   uint16_t level = 1500) {
    return containerOf(rawwriter::flatField(width, height, level), developable(width, height));
}

DevelopParams validOptions() {
    DevelopParams p{};
    p.optionsValid = 1;
    p.toneLevel = p.colourLevel = p.sharpnessLevel = p.hueLevel = p.colourSpaceSelect = AS_SHOT;
    p.whiteBalanceMode = AS_SHOT;
    return p;
}

int32_t develop(CallerSource& source, uint32_t mode, int32_t type, DevelopParams* params,
                CallerDestination& destination, StatusQuery query = nullptr, int32_t context = 0) {
    return Pixora_DevelopV27(source.get(), mode, 0, type, params, destination.get(), query,
                             context);
}

class ExportTest : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_TRUE(temporary.leftovers().empty()); }
    TemporaryFolderGuard temporary;
};

// ---- argument checks ----

struct ArgumentCase {
    const char* name;
    bool source;
    uint32_t mode;
    int32_t type;
    bool destination;
    int32_t expected;
};

TEST_F(ExportTest, ArgumentChecksComeInOrderBeforeAnythingIsTouched) {
    const ArgumentCase cases[] = {
        {"null source before bad mode", false, 33, OUTPUT_RGB8, true, RESULT_MISSING},
        {"null source before bad type", false, 0, 5, false, RESULT_MISSING},
        {"bad type before bad mode", true, 33, 5, true, RESULT_BAD_PARAMETER},
        {"bad type before null destination", true, 0, 0x107 + 1, false, RESULT_BAD_PARAMETER},
        {"bad mode before null destination", true, 1, OUTPUT_RGB16, false, RESULT_BAD_MODE},
        {"mode 0x200 | 0x20 is no mode", true, 0x220, OUTPUT_RGB8, true, RESULT_BAD_MODE},
        {"null destination", true, DEVELOP_SMALL, OUTPUT_RGB8, false, RESULT_MISSING},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        CallerSource source(flatContainer());
        CallerDestination destination;
        DevelopParams params{};
        std::memset(&params, 0xA5, sizeof params);
        const DevelopParams before = params;
        const int32_t result =
            Pixora_DevelopV27(c.source ? source.get() : nullptr, c.mode, 0, c.type, &params,
                              c.destination ? destination.get() : nullptr, nullptr, 0);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(source.opens, 0);
        EXPECT_TRUE(destination.reports.empty());
        EXPECT_EQ(std::memcmp(&params, &before, sizeof params), 0);
    }
}

TEST_F(ExportTest, OnlyTheLowByteOfThePictureTypeCounts) {
    for (int32_t type : {0x104, 0x7F04, 0x107}) {
        SCOPED_TRACE(type);
        CallerSource source(flatContainer());
        CallerDestination destination;
        ASSERT_EQ(develop(source, DEVELOP_SMALL, type, nullptr, destination), RESULT_OK);
        EXPECT_FALSE(destination.rows.empty());
    }
}

// ---- options record ----

TEST_F(ExportTest, StopAtTheFirstReportLeavesTheRecordAndSourceUntouched) {
    CallerSource source(flatContainer());
    CallerDestination destination;
    destination.stopAt = 3;
    DevelopParams params{};
    std::memset(&params, 0x3C, sizeof params);
    const DevelopParams before = params;
    EXPECT_EQ(develop(source, DEVELOP_FULL, OUTPUT_RGB8, &params, destination),
              destination.stopCode);
    EXPECT_EQ(source.opens, 0);
    EXPECT_EQ(std::memcmp(&params, &before, sizeof params), 0);
    EXPECT_TRUE(destination.rows.empty());
}

uint16_t wordAt(const DevelopParams& p, size_t offset) {
    uint16_t w;
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(&p) + offset, 2);
    return w;
}

TEST_F(ExportTest, DefaultsAreWrittenIntoARecordWithoutValidOptions) {
    // The record is developed up to a stop after decoding, so only the entry point writes it.
    CallerSource source(flatContainer());
    CallerDestination destination;
    DevelopParams params{};
    std::memset(&params, 0x5A, sizeof params);
    params.optionsValid = 0;
    const DevelopParams before = params;
    const StatusQuery stop = [](int32_t) { return int32_t{0x40000}; };
    ASSERT_EQ(develop(source, DEVELOP_FULL, OUTPUT_RGB8, &params, destination, stop),
              RESULT_STOPPED);
    const auto* after = reinterpret_cast<const uint8_t*>(&params);
    const auto* was = reinterpret_cast<const uint8_t*>(&before);
    EXPECT_EQ(wordAt(params, 0), 0);
    EXPECT_EQ(wordAt(params, 2), 0);
    EXPECT_EQ(wordAt(params, 4), wordAt(before, 4));
    EXPECT_EQ(wordAt(params, 6), 0);
    for (size_t offset : {8, 10, 12, 14, 16, 46}) {
        EXPECT_EQ(wordAt(params, offset), AS_SHOT) << "byte " << offset;
    }
    EXPECT_EQ(wordAt(params, 18), wordAt(before, 18));  // median choice untouched
    EXPECT_EQ(wordAt(params, 20), 0);
    EXPECT_EQ(std::memcmp(after + 22, was + 22, 24), 0);
    EXPECT_EQ(std::memcmp(after + 48, was + 48, 10), 0);  // reserved word and grey point
    // No gains were given: the block is cleared, the custom temperature kept.
    for (size_t i = 58; i < 98; ++i) {
        EXPECT_EQ(after[i], 0) << "byte " << i;
    }
    EXPECT_EQ(int32_t{params.customTemperature}, int32_t{before.customTemperature});
    EXPECT_EQ(std::memcmp(after + 102, was + 102, 188), 0);
}

struct GainsBlockCase {
    const char* name;
    uint16_t mode;
    uint16_t gainsValid;
    bool blockCleared;
    uint16_t gainsValidAfter;
};

TEST_F(ExportTest, WhiteBalanceBlockRulesApplyInTheirOrder) {
    const GainsBlockCase cases[] = {
        {"gains with grey-point mode are kept", 0xFFFF, 1, false, 1},
        {"gains with mode 6 are kept", 6, 1, false, 1},
        {"gains with modes 15 and 16 are kept", 16, 1, false, 1},
        {"gains with a preset mode are ignored", 3, 1, false, 0},
        {"no valid gains: block cleared", 6, 2, true, 0},
    };
    for (const GainsBlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        CallerSource source(flatContainer());
        CallerDestination destination;
        DevelopParams params = validOptions();
        params.whiteBalanceMode = c.mode;
        params.gainsValid = c.gainsValid;
        for (int p = 0; p < 4; ++p) {
            params.whiteBalanceGains[p] = 1000 + p;
        }
        params.customTemperature = 5200;
        const StatusQuery stop = [](int32_t) { return int32_t{0x4FFFF}; };
        ASSERT_EQ(develop(source, DEVELOP_FULL, OUTPUT_RGB8, &params, destination, stop),
                  RESULT_STOPPED);
        EXPECT_EQ(params.gainsValid, c.gainsValidAfter);
        EXPECT_EQ(int32_t{params.whiteBalanceGains[1]}, c.blockCleared ? 0 : 1001);
        EXPECT_EQ(int32_t{params.customTemperature}, 5200);
    }
}

TEST_F(ExportTest, NoRecordDevelopsWithTheCameraSettings) {
    CallerSource source(flatContainer());
    CallerDestination destination;
    ASSERT_EQ(develop(source, DEVELOP_FULL, OUTPUT_RGB8, nullptr, destination), RESULT_OK);
    ASSERT_EQ(destination.rows.size(), kHeight);
    for (const auto& row : destination.rows) {
        EXPECT_EQ(row.size(), size_t{3} * kWidth);
    }
}

// ---- status query ----

TEST_F(ExportTest, StatusQueryStopsOnlyOnStateFour) {
    struct Case {
        int32_t answer;
        int32_t expected;
    };
    static int32_t answer = 0;
    static int32_t seenContext = 0;
    for (Case c :
         {Case{0x40000, RESULT_STOPPED}, Case{0x4FFFF, RESULT_STOPPED}, Case{0x50000, RESULT_OK},
          Case{0x4000, RESULT_OK}, Case{int32_t(0xFFF4FFFF), RESULT_STOPPED}}) {
        SCOPED_TRACE(c.answer);
        answer = c.answer;
        seenContext = 0;
        CallerSource source(flatContainer());
        CallerDestination destination;
        const StatusQuery query = [](int32_t context) {
            seenContext = context;
            return answer;
        };
        EXPECT_EQ(develop(source, DEVELOP_SMALL, OUTPUT_RGB8, nullptr, destination, query, 4711),
                  c.expected);
        EXPECT_EQ(seenContext, 4711);
        EXPECT_EQ(destination.rows.empty(), c.expected == RESULT_STOPPED);
    }
}

// ---- grey point ----

// A mosaic whose four colour-filter positions hold the given levels above black.
rawwriter::Mosaic positionLevels(uint16_t width, uint16_t height, std::array<uint16_t, 4> levels) {
    rawwriter::Mosaic m(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            m.at(x, y) = uint16_t(rawwriter::kDefaultBlackLevel +
                                  levels[size_t(rawwriter::filterPosition(x, y))]);
        }
    }
    return m;
}

// The window keeps a 24-site border on every side, so a grey area may reach past its edge.
PictureProperties borderedProperties(uint16_t width, uint16_t height) {
    return developable(width, height, 24, 24, uint16_t(width - 48), uint16_t(height - 48));
}

int32_t developGreyPoint(const rawwriter::Mosaic& mosaic, const PictureProperties& properties,
                         int32_t x, int32_t y, DevelopParams& params) {
    CallerSource source(containerOf(mosaic, properties));
    CallerDestination destination;
    params = validOptions();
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
        EXPECT_EQ(int32_t{params.whiteBalanceGains[p]}, 832) << "position " << p;
    }
}

TEST_F(ExportTest, GreyPointLimitsOnlyTheRedAndBlueGains) {
    // Averages 1, 1, 3967, 1: k = 3968 x 832; red and blue would need k / 2.
    DevelopParams params{};
    ASSERT_EQ(developGreyPoint(positionLevels(kWidth, kHeight, {1, 1, 3967, 1}),
                               developable(kWidth, kHeight), 0, 0, params),
              RESULT_OK);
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
    EXPECT_EQ(std::memcmp(params.whiteBalanceGains, gains, sizeof gains), 0);
}

// ---- progress ----

TEST_F(ExportTest, ThumbnailReportsEveryStepInIntermediateMode) {
    CallerSource source(flatContainer());
    CallerDestination destination(PROGRESS_INTERMEDIATE);
    ASSERT_EQ(develop(source, DEVELOP_THUMBNAIL, OUTPUT_RGB8, nullptr, destination), RESULT_OK);
    EXPECT_EQ(destination.reports, (std::vector<int32_t>{3, 35, 60, 80, 90, 95, 100}));
}

TEST_F(ExportTest, ProgressModesDecideWhichReportsAreMade) {
    struct Case {
        uint16_t progressMode;
        uint32_t mode;
        std::vector<int32_t> onlyReports;  // empty with `any` true: check first and last only
        bool any;
    };
    const Case cases[] = {
        {PROGRESS_NONE, DEVELOP_THUMBNAIL, {}, false},
        {PROGRESS_NONE, DEVELOP_FULL, {}, false},
        {2, DEVELOP_THUMBNAIL, {100}, false},
        {2, DEVELOP_FULL, {100}, false},
        {2, DEVELOP_SMALL, {100}, false},
        {PROGRESS_INTERMEDIATE, DEVELOP_FULL, {}, true},
        {PROGRESS_INTERMEDIATE, DEVELOP_QUICK, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "progress mode " << c.progressMode << " mode " << c.mode);
        CallerSource source(flatContainer());
        CallerDestination destination(c.progressMode);
        ASSERT_EQ(develop(source, c.mode, OUTPUT_RGB8, nullptr, destination), RESULT_OK);
        if (!c.any) {
            EXPECT_EQ(destination.reports, c.onlyReports);
            continue;
        }
        ASSERT_GE(destination.reports.size(), 3u);
        EXPECT_EQ(destination.reports.front(), 3);
        EXPECT_EQ(destination.reports.back(), 100);
        EXPECT_TRUE(std::is_sorted(destination.reports.begin(), destination.reports.end()));
    }
}

TEST_F(ExportTest, StopAtAnyThumbnailStepReturnsItsCodeAndLeavesNothingBehind) {
    for (int32_t percent : {35, 60, 80, 90, 95, 100}) {
        SCOPED_TRACE(percent);
        CallerSource source(flatContainer());
        CallerDestination destination;
        destination.stopAt = percent;
        destination.stopCode = 1000 + percent;
        EXPECT_EQ(develop(source, DEVELOP_THUMBNAIL, OUTPUT_RGB8, nullptr, destination),
                  1000 + percent);
        EXPECT_EQ(destination.reports.back(), percent);
        // Only the final stop comes after the frame was written, and it skips the close.
        EXPECT_EQ(destination.rows.size(), percent == 100 ? 120u : 0u);
        EXPECT_EQ(destination.closes, 0);
        EXPECT_TRUE(temporary.leftovers().empty());
    }
}

TEST_F(ExportTest, StopDuringTheFullDevelopmentLeavesNoTemporaryFile) {
    CallerSource source(flatContainer());
    CallerDestination destination;
    destination.stopAt = 100;
    EXPECT_EQ(develop(source, DEVELOP_FULL, OUTPUT_RGB16, nullptr, destination),
              destination.stopCode);
}

// ---- output shapes ----

TEST_F(ExportTest, RowShapesFollowModeAndSampleWidth) {
    struct Case {
        uint32_t mode;
        int32_t type;
        size_t rows;
        size_t rowBytes;
    };
    // The one-sixth window of 192 x 128 is 32 x 20 (21 made even).
    const Case cases[] = {
        {DEVELOP_FULL, OUTPUT_RGB8, kHeight, 3u * kWidth},
        {DEVELOP_FULL, OUTPUT_RGB16, kHeight, 6u * kWidth},
        {DEVELOP_QUICK, OUTPUT_RGB16, kHeight, 6u * kWidth},
        {DEVELOP_SMALL, OUTPUT_RGB8, 20, 3u * 32},
        {DEVELOP_SMALL, OUTPUT_RGB16, 20, 3u * 32},  // the small development is always 8-bit
        {DEVELOP_THUMBNAIL, OUTPUT_RGB16, 120, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " type " << c.type);
        CallerSource source(flatContainer());
        CallerDestination destination;
        ASSERT_EQ(develop(source, c.mode, c.type, nullptr, destination), RESULT_OK);
        ASSERT_EQ(destination.rows.size(), c.rows);
        for (const auto& row : destination.rows) {
            ASSERT_EQ(row.size(), c.rowBytes);
        }
        EXPECT_EQ(destination.opens, 1);
        EXPECT_EQ(destination.closes, 1);
    }
}

bool blackRow(const std::vector<uint8_t>& row) {
    return std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0; });
}

TEST_F(ExportTest, ThumbnailFrameKeepsBlackBandsAboveAndBelowAWidePicture) {
    struct Case {
        uint16_t width, height;
        int first, end;
    };
    const Case cases[] = {
        {576, 384, 7, 114},  // one-sixth window 96 x 64, 3:2
        {192, 384, 0, 120},  // taller than the frame: filled, bottom cut
        {576, 144, 40, 80},  // 96 x 24: s = 0.6, pad = 80
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        CallerSource source(flatContainer(c.width, c.height, 2500));
        CallerDestination destination;
        ASSERT_EQ(develop(source, DEVELOP_THUMBNAIL, OUTPUT_RGB8, nullptr, destination), RESULT_OK);
        ASSERT_EQ(destination.rows.size(), 120u);
        for (int line = 0; line < 120; ++line) {
            const bool inside = line >= c.first && line < c.end;
            EXPECT_EQ(blackRow(destination.rows[size_t(line)]), !inside) << "line " << line;
        }
    }
}

// ---- malformed pictures ----

TEST_F(ExportTest, PlanesTheStagesCannotDevelopAreRefused) {
    struct Case {
        const char* name;
        uint16_t width, height;
        uint16_t left, top, windowWidth, windowHeight;
    };
    const Case cases[] = {
        {"sensor narrower than 48", 46, 64, 0, 0, 46, 64},
        {"sensor lower than 48", 64, 46, 0, 0, 64, 46},
        {"odd sensor width", 65, 64, 0, 0, 64, 64},
        {"window narrower than 12", 64, 64, 10, 0, 11, 64},
        {"window lower than 12", 64, 64, 0, 10, 64, 11},
        {"window past the right edge", 64, 64, 8, 0, 57, 64},
        {"window past the bottom", 64, 64, 0, 8, 64, 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureProperties p =
            developable(c.width, c.height, c.left, c.top, c.windowWidth, c.windowHeight);
        CallerSource source(containerOf(rawwriter::flatField(c.width, c.height, 800), p));
        for (uint32_t mode : {DEVELOP_FULL, DEVELOP_THUMBNAIL}) {
            CallerDestination destination;
            EXPECT_EQ(develop(source, mode, OUTPUT_RGB8, nullptr, destination), RESULT_BAD_FORMAT);
            EXPECT_TRUE(destination.rows.empty());
        }
    }
}

TEST_F(ExportTest, TruncatedContainersFailWithoutLeavingFiles) {
    const std::vector<uint8_t> whole = flatContainer();
    for (size_t keep : {size_t{0}, size_t{20}, whole.size() / 2, whole.size() - 3}) {
        SCOPED_TRACE(keep);
        CallerSource source(std::vector<uint8_t>(whole.begin(), whole.begin() + long(keep)));
        CallerDestination destination;
        EXPECT_NE(develop(source, DEVELOP_SMALL, OUTPUT_RGB8, nullptr, destination), RESULT_OK);
        EXPECT_TRUE(destination.rows.empty());
    }
}

// ---- what a destination refuses, and sizes the file cannot back ----

// A destination whose write or close fails as a full disk makes it fail.
struct FailingDestination : CallerDestination {
    int failingWrite = -1;  // index of the write that fails
    int32_t writeCode = 0;  // its result; 0 takes fewer bytes without a reason
    int32_t closeCode = 0;
    int writes = 0;

    FailingDestination() {
        stream.write = [](void* c, const void* buffer, uint32_t* count, int32_t* result) {
            auto* d = static_cast<FailingDestination*>(static_cast<CallerDestination*>(c));
            *result = 0;
            if (d->writes++ == d->failingWrite) {
                *result = d->writeCode;
                *count /= 2;
            }
            const auto* b = static_cast<const uint8_t*>(buffer);
            d->rows.emplace_back(b, b + *count);
        };
        stream.close = [](void* c, int32_t* result) {
            auto* d = static_cast<FailingDestination*>(static_cast<CallerDestination*>(c));
            ++d->closes;
            *result = d->closeCode;
        };
    }
};

TEST_F(ExportTest, ThumbnailWriteAndCloseFailuresAreReturned) {
    struct Case {
        const char* name;
        int failingWrite;
        int32_t writeCode;
        int32_t closeCode;
        int32_t expected;
    };
    constexpr int32_t kDiskFull = 0x7E00001C;
    const Case cases[] = {
        {"the first line fails", 0, kDiskFull, 0, kDiskFull},
        {"a middle line fails", 85, kDiskFull, 0, kDiskFull},
        {"a line is cut without a reason", 119, 0, 0, RESULT_FILE_WRITE},
        {"the close fails", -1, 0, kDiskFull, kDiskFull},
    };
    CallerSource source(flatContainer());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingDestination destination;
        destination.failingWrite = c.failingWrite;
        destination.writeCode = c.writeCode;
        destination.closeCode = c.closeCode;
        EXPECT_EQ(develop(source, DEVELOP_THUMBNAIL, OUTPUT_RGB8, nullptr, destination),
                  c.expected);
        if (c.failingWrite >= 0) {
            EXPECT_EQ(destination.writes, c.failingWrite + 1) << "no line after the failure";
        }
    }
}

// A container declaring a sensor of `width` x `height` that holds the data of a 48 x 48 one.
std::vector<uint8_t> overstatedContainer(uint16_t width, uint16_t height) {
    return containerOf(rawwriter::flatField(48, 48, 900), developable(width, height));
}

TEST_F(ExportTest, PlanesTheFileCannotBackAreRefusedBeforeAnyReservation) {
    struct Case {
        uint16_t width, height;
        int32_t expected;
    };
    const Case cases[] = {
        // 2 x W x H beyond INT32_MAX: no work buffer can address it.
        {32768, 32770, RESULT_BAD_FORMAT},
        {65534, 65534, RESULT_BAD_FORMAT},
        // Addressable, but the file is far too short for it.
        {32768, 32766, RESULT_BAD_DATA},
        {40000, 26000, RESULT_BAD_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        CallerSource source(overstatedContainer(c.width, c.height));
        CallerDestination destination;
        EXPECT_EQ(develop(source, DEVELOP_FULL, OUTPUT_RGB8, nullptr, destination), c.expected);
        EXPECT_TRUE(destination.rows.empty());
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST_F(ExportTest, ShortFilesAreUndecodableNotOutOfMemoryUnderAMemoryLimit) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
    }
    // The low bits alone (W x H / 4 bytes) would not fit under the limit.
    const std::vector<uint8_t> container = overstatedContainer(40000, 26000);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit limit{192u << 20, 192u << 20};
        setrlimit(RLIMIT_AS, &limit);
        CallerSource source(container);
        CallerDestination destination;
        const int32_t result = develop(source, DEVELOP_FULL, OUTPUT_RGB8, nullptr, destination);
        _exit(result == RESULT_BAD_DATA ? 0 : result == RESULT_NO_MEMORY ? 3 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: out of memory, 1: another result";
}

}  // namespace
}  // namespace rawmill::testing
