// The export's progress reports and stops, and the shapes of the rows it delivers.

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

// ---- progress ----

TEST_F(ExportTest, ThumbnailReportsEveryStepInIntermediateMode) {
    CallerSource source(flatContainer());
    CallerDestination destination(PROGRESS_INTERMEDIATE);
    ASSERT_EQ(develop(source, DEVELOP_THUMBNAIL, OUTPUT_RGB8, nullptr, destination), RESULT_OK);
    // The whole sequence is compared, so an added, dropped or reordered step fails. The stop test
    // further down relies on these same percentages, from 35 on.
    EXPECT_EQ(destination.reports, (std::vector<int32_t>{3, 35, 60, 80, 90, 95, 100}));
}

TEST_F(ExportTest, ProgressModesDecideWhichReportsAreMade) {
    struct Case {
        uint16_t progressMode;
        uint32_t mode;
        std::vector<int32_t> onlyReports;  // empty with `any` true: check first and last only
        bool any;
    };
    // An empty list with `any` false demands that no report is made at all. Mode 2 reports the end
    // alone, whichever development runs. For the intermediate mode the exact steps of the full and
    // quick developments are left open.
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
        // Fatal on purpose: `front` and `back` must not be called on an empty vector. Three is the
        // least that holds the first report, the last and one between them.
        ASSERT_GE(destination.reports.size(), 3u);
        EXPECT_EQ(destination.reports.front(), 3);
        EXPECT_EQ(destination.reports.back(), 100);
        // Equal neighbours pass, so a percentage may be repeated but may not fall.
        EXPECT_TRUE(std::is_sorted(destination.reports.begin(), destination.reports.end()));
    }
}

TEST_F(ExportTest, StopAtAnyThumbnailStepReturnsItsCodeAndLeavesNothingBehind) {
    for (int32_t percent : {35, 60, 80, 90, 95, 100}) {
        SCOPED_TRACE(percent);
        CallerSource source(flatContainer());
        CallerDestination destination;
        destination.stopAt = percent;
        // Each step gets its own code, 1035 for the stop at 35, so a code that is fixed or belongs
        // to another step cannot pass.
        destination.stopCode = 1000 + percent;
        EXPECT_EQ(develop(source, DEVELOP_THUMBNAIL, OUTPUT_RGB8, nullptr, destination),
                  1000 + percent);
        // The step that was stopped is the last one reported: the export does not ask again after
        // a stop.
        EXPECT_EQ(destination.reports.back(), percent);
        // Only the final stop comes after the frame was written; the destination it opened is
        // closed all the same.
        EXPECT_EQ(destination.rows.size(), percent == 100 ? 120u : 0u);
        EXPECT_EQ(destination.closes, percent == 100 ? 1 : 0);
        // Checked in the loop as well as in `TearDown`, so that a leftover is tied to the step
        // that caused it.
        EXPECT_TRUE(temporary.leftovers().empty());
    }
}

TEST_F(ExportTest, StopDuringTheFullDevelopmentLeavesNoTemporaryFile) {
    CallerSource source(flatContainer());
    CallerDestination destination;
    // Stops at the last report, when the development has done its work. The fixture's `TearDown`
    // does the check for temporary files.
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
    // An empty row counts as black too, since `all_of` holds for an empty range.
    return std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0; });
}

TEST_F(ExportTest, ThumbnailFrameKeepsBlackBandsAboveAndBelowAWidePicture) {
    struct Case {
        uint16_t width, height;
        // Picture lines run from `first` up to but not including `end`; the others must be black.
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
            // Tests both directions: a band line with any nonzero byte fails, and so does a
            // picture line that is wholly black. The flat field must therefore be bright enough to
            // develop above zero.
            EXPECT_EQ(blackRow(destination.rows[size_t(line)]), !inside) << "line " << line;
        }
    }
}

}  // namespace
}  // namespace rawmill::testing
