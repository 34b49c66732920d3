// The export driven as a host drives it, in-memory caller streams over containers made by the
// RAW writer: its argument checks, the options record and the status query.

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

// ---- argument checks ----

struct ArgumentCase {
    const char* name;
    // False passes a null pointer in place of the stream; `destination` below works the same way.
    bool source;
    uint32_t mode;
    int32_t type;
    bool destination;
    int32_t expected;
};

// Most cases carry two faults at once, and the expected code shows which check comes first:
// source, then type, then mode, then destination.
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
        // The whole record gets a known pattern, so the byte comparison below catches a write to
        // any part of it.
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

// 0x104 and 0x7F04 both reduce to 4, and 0x107 to 7. The argument checks above refuse 0x108, whose
// low byte is 8, so the low byte is still checked.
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
    // 3 is the percentage of the first report. The callback answers it with `stopCode`, which must
    // come back as the result unchanged, before the source has been opened.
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

// Reads the 16-bit word at a byte offset in the host's byte order; memcpy avoids an unaligned or
// wrongly typed access.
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
    // Untouched words read 0x5A5A afterwards, which differs from the zeros the defaults write, so
    // "kept" and "cleared" can be told apart.
    std::memset(&params, 0x5A, sizeof params);
    params.optionsValid = 0;
    const DevelopParams before = params;
    // The upper half of 0x40000 is 4, the state that means stop. A lambda without captures
    // converts to the plain function pointer that the query needs.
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
    // Bytes 22 to 45 keep the caller's values; the word at 46, checked in the loop above, is the
    // next one to be set.
    EXPECT_EQ(std::memcmp(after + 22, was + 22, 24), 0);
    EXPECT_EQ(std::memcmp(after + 48, was + 48, 10), 0);  // reserved word and grey point
    // No gains were given: the block is cleared, the custom temperature kept.
    for (size_t i = 58; i < 98; ++i) {
        EXPECT_EQ(after[i], 0) << "byte " << i;
    }
    // The braces make a copy, as EXPECT_EQ takes its arguments by reference and the field need not
    // be aligned in the record.
    EXPECT_EQ(int32_t{params.customTemperature}, int32_t{before.customTemperature});
    EXPECT_EQ(std::memcmp(after + 102, was + 102, 188), 0);
}

struct GainsBlockCase {
    const char* name;
    uint16_t mode;
    uint16_t gainsValid;
    // Whether the gains themselves are zeroed, which is separate from the flag being dropped: a
    // preset mode drops the flag and leaves the numbers.
    bool blockCleared;
    uint16_t gainsValidAfter;
};

// Two rules are told apart. A flag other than 1, such as 2, counts as no gains and clears the
// block whatever they held. A flag of 1 keeps the gains, but survives only with a mode that uses
// them, so preset 3 ends with flag 0 and the gains intact.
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
            // Gains of 1000 to 1003 are all distinct and non-zero, so entry 1 reads 1001 if kept
            // and 0 if cleared.
            params.whiteBalanceGains[p] = 1000 + p;
        }
        params.customTemperature = 5200;
        // The run is stopped early, yet the record must already carry the adjusted block by then.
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
    // Without a record the full mode yields one write per picture row, each with three bytes per
    // pixel and no padding.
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
    // Static, because the query below is a plain function pointer and cannot capture; statics are
    // reachable without a capture.
    static int32_t answer = 0;
    static int32_t seenContext = 0;
    // Only bits 16 to 19 decide. 0x4FFFF and 0xFFF4FFFF both hold 4 there and stop, whatever
    // surrounds it; 0x50000 holds 5 and 0x4000 holds 0, so those developments run to the end.
    for (Case c :
         {Case{0x40000, RESULT_STOPPED}, Case{0x4FFFF, RESULT_STOPPED}, Case{0x50000, RESULT_OK},
          Case{0x4000, RESULT_OK}, Case{int32_t(0xFFF4FFFF), RESULT_STOPPED}}) {
        SCOPED_TRACE(c.answer);
        answer = c.answer;
        // Reset so that a context remembered from the previous case cannot pass the check when the
        // query is not called.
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
        // A stop has to take effect before the first row is written, so the destination is empty
        // exactly when the run was stopped.
        EXPECT_EQ(destination.rows.empty(), c.expected == RESULT_STOPPED);
    }
}

}  // namespace
}  // namespace rawmill::testing
