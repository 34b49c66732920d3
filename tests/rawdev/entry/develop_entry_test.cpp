// The entry point's own work, driven directly so that allocations can be refused.

#include "entry/develop_entry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "buffers/block_allocator.h"
#include "entry/row_bands.h"
#include "rawdev/export/caller_streams.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace rawmill {
namespace {

using testing::CallerDestination;
using testing::CallerSource;
using testing::TemporaryFolderGuard;

constexpr uint16_t kWidth = 192;
constexpr uint16_t kHeight = 128;
// Two bytes for each of 192 x 128 samples make 49152 bytes, plus the reserve. refusePlaneTrial
// compares sizes with exactly this sum, so it has to follow any change in how the entry sizes its
// trial; otherwise the plane would stay in memory.
constexpr size_t kPlaneTrial = size_t{2} * kWidth * kHeight + kPlaneMemoryReserve;

// The seed is fixed because rows from separate developments are compared, so each call has to
// describe the same picture. The loop writes at indices 204, 380 and so on up to 908, one for each
// of five records 176 apart.
std::vector<uint8_t> noiseContainer() {
    PictureProperties p = rawwriter::defaultProperties(kWidth, kHeight);
    for (size_t s5 = 0; s5 < 5; ++s5) {
        p.stageParameters[196 + 176 * s5 + 8] = 6;  // the vertical detail stage's form word
    }
    return rawwriter::buildContainer(rawwriter::seededNoise(kWidth, kHeight, 11), p);
}

// Refuses the plane's trial allocation, or every allocation from the n-th on.
size_t refuseFrom = 0;
// Counts the calls of refuseFromNth; the test sets it back to 0 before each development.
size_t allocations = 0;
// An allocation hook answers true to let an allocation through and false to refuse it.
bool refusePlaneTrial(size_t size) {
    return size != kPlaneTrial;
}
bool refuseFromNth(size_t) {
    // With refuseFrom at 3, calls 1 and 2 pass and the third and all later ones are refused. With
    // 1, nothing is granted at all.
    return ++allocations < refuseFrom;
}

// Work files open while rows are written; they never show a name in the folder.
size_t filesSeenWhileWriting = 0;
size_t namedFilesSeen = 0;
TemporaryFolderGuard* folder = nullptr;
// Runs on the destination's writes and keeps the largest counts, so a file that is open during
// just one write still shows. It reaches the folder through the global pointer that SetUp aims at
// the running test's guard.
void countFiles(CallerDestination&) {
    filesSeenWhileWriting = std::max(filesSeenWhileWriting, folder->openNameless());
    namedFilesSeen = std::max(namedFilesSeen, folder->leftovers().size());
}

// Holds every test to the same closing checks: an empty temporary folder and as many live blocks
// as before.
class DevelopEntryTest : public ::testing::Test {
  protected:
    void SetUp() override { folder = &temporary; }
    void TearDown() override {
        // The hook outlives a test body that an assertion ended early, so it is taken off here, or
        // it would go on refusing allocations in later tests.
        setAllocationHook(nullptr);
        EXPECT_TRUE(temporary.leftovers().empty());
        EXPECT_EQ(liveBlockCount(), blocksBefore);
    }
    std::vector<std::vector<uint8_t>> developRows(uint32_t mode, int32_t type, int32_t threads,
                                                  size_t& filesSeen) {
        CallerSource source(noiseContainer());
        CallerDestination destination;
        destination.onWrite = countFiles;
        filesSeenWhileWriting = 0;
        namedFilesSeen = 0;
        EXPECT_EQ(developPicture(source.get(), mode, type, nullptr, destination.get(), nullptr, 0,
                                 threads),
                  RESULT_OK);
        filesSeen = filesSeenWhileWriting;
        EXPECT_EQ(namedFilesSeen, 0u);
        return destination.rows;
    }
    TemporaryFolderGuard temporary;
    // Taken while the fixture is built, before the test body, so TearDown compares with the blocks
    // already alive and not with zero.
    size_t blocksBefore = liveBlockCount();
};

TEST_F(DevelopEntryTest, PlaneInATemporaryFileGivesTheSameRowsAsInMemory) {
    for (const int32_t threads : {1, 2, 4}) {
        for (uint32_t mode : {DEVELOP_FULL, DEVELOP_SMALL}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << threads << " threads");
            size_t filesInMemoryRun = 0, filesInFileRun = 0;
            const auto inMemory = developRows(mode, OUTPUT_RGB16, threads, filesInMemoryRun);
            // Other sizes still pass, so only the plane moves to a file, and the number of
            // nameless files open during writing goes from 0 to 1.
            setAllocationHook(refusePlaneTrial);
            const auto inFile = developRows(mode, OUTPUT_RGB16, threads, filesInFileRun);
            setAllocationHook(nullptr);
            EXPECT_EQ(filesInMemoryRun, 0u);
            EXPECT_EQ(filesInFileRun, 1u);
            ASSERT_FALSE(inMemory.empty());
            EXPECT_EQ(inMemory, inFile);
        }
    }
}

TEST_F(DevelopEntryTest, EveryRefusedAllocationEndsWithACodeAndReleasesEverything) {
    // Refuse the 1st, 2nd, ... allocation until a development gets through untouched.
    for (uint32_t mode : {DEVELOP_THUMBNAIL, DEVELOP_FULL}) {
        int32_t result = -1;
        // The limit of 5000 ends the loop if no development ever succeeds; the check after it then
        // fails on the last result.
        for (refuseFrom = 1; result != RESULT_OK && refuseFrom < 5000; ++refuseFrom) {
            SCOPED_TRACE(::testing::Message()
                         << "mode " << mode << " refusing from " << refuseFrom);
            CallerSource source(noiseContainer());
            CallerDestination destination;
            // Counting starts after the source and destination are built, so the n-th allocation
            // is counted from the start of the development.
            allocations = 0;
            setAllocationHook(refuseFromNth);
            try {
                result = developPicture(source.get(), mode, OUTPUT_RGB8, nullptr, destination.get(),
                                        nullptr, 0, defaultDevelopmentThreads());
            } catch (const std::bad_alloc&) {
                // An exception that leaves developPicture is treated like the code for missing
                // memory; the leak checks below apply to both ways out.
                result = RESULT_NO_MEMORY;
            }
            setAllocationHook(nullptr);
            ASSERT_TRUE(temporary.leftovers().empty());
            ASSERT_EQ(liveBlockCount(), blocksBefore);
            if (result != RESULT_OK) {
                // The value -1 is the one set before the loop, so it must not come back as a
                // result.
                ASSERT_NE(result, -1);
            }
        }
        EXPECT_EQ(result, RESULT_OK);
    }
}

TEST_F(DevelopEntryTest, DefaultsAndGainRulesOnTheRecord) {
    DevelopParams p{};
    // A pattern in every byte makes each field non-zero, so a cleared field can be told from one
    // left alone.
    std::memset(&p, 0x11, sizeof p);
    p.optionsValid = 1;
    p.gainsValid = 1;
    p.whiteBalanceMode = 4;  // not a gains mode
    const DevelopParams before = p;
    applyOptionDefaults(p);
    EXPECT_EQ(p.gainsValid, 0);
    EXPECT_EQ(p.toneLevel, before.toneLevel);  // valid options stay
    // Just the flag is dropped here; the gains themselves keep their pattern.
    EXPECT_EQ(std::memcmp(p.whiteBalanceGains, before.whiteBalanceGains, 16), 0);

    // The block is cleared first, so gains with a preset mode and gainsValid 2 vanish too.
    p = before;
    p.gainsValid = 2;
    applyOptionDefaults(p);
    EXPECT_EQ(int32_t{p.whiteBalanceGains[0]}, 0);
    EXPECT_EQ(int32_t{p.customTemperature}, int32_t{before.customTemperature});
}

TEST_F(DevelopEntryTest, GeometryRefusalsAndAcceptances) {
    struct Case {
        uint16_t width, height, left, top, last, bottom;
        int32_t expected;
    };
    // The last column and the bottom line are inclusive, so 47 is the largest value a side of 48
    // allows and 48 is refused. A window from 36 to 47 spans 12 and passes, one from 37 spans 11
    // and does not, and one from 10 to 9 is inverted.
    const Case cases[] = {
        {48, 48, 0, 0, 47, 47, RESULT_OK},          {48, 48, 36, 36, 47, 47, RESULT_OK},
        {48, 48, 37, 0, 47, 47, RESULT_BAD_FORMAT}, {48, 48, 0, 37, 47, 47, RESULT_BAD_FORMAT},
        {48, 48, 10, 0, 9, 47, RESULT_BAD_FORMAT},  {48, 48, 0, 0, 48, 47, RESULT_BAD_FORMAT},
        {48, 48, 0, 0, 47, 48, RESULT_BAD_FORMAT},  {50, 47, 0, 0, 47, 46, RESULT_BAD_FORMAT},
        {0, 0, 0, 0, 0, 0, RESULT_BAD_FORMAT},
    };
    for (const Case& c : cases) {
        PictureGeometry g{};
        g.word[1] = c.width;
        g.word[2] = c.height;
        g.word[5] = c.left;
        g.word[6] = c.top;
        g.word[7] = c.last;
        g.word[8] = c.bottom;
        EXPECT_EQ(checkPlaneGeometry(g), c.expected)
            << c.width << "x" << c.height << " window " << c.left << "," << c.top << "-" << c.last
            << "," << c.bottom;
    }
}

}  // namespace
}  // namespace rawmill
