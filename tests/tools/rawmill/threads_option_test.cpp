// `rawmill develop --threads N`: the thread count reaches the library, the rows stay the same,
// and a count out of range is refused before anything is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tool_runner.h"

namespace rawmill_tool_test {
namespace {

TEST(ThreadsOptionTest, EveryThreadCountWritesTheSameRows) {
    ScratchFolder scratch;
    const std::string raw = scratch.file("edges.raw");
    // Every run below develops this one file, so differing rows can only come from the develop
    // runs.
    ASSERT_EQ(runTool(scratch, {"sample", raw, "--scene", "edges", "--size", "192x320"}).status, 0);
    std::string first;
    for (const char* threads : {"1", "2", "5"}) {
        // One output per count, so a run that wrote nothing cannot pass on the rows of an earlier
        // one.
        const std::string out = scratch.file(std::string("rows-") + threads + ".bin");
        const ToolRun run = runTool(
            scratch, {"develop", raw, "-o", out, "--format", "bin", "--threads", threads, "-q"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string rows = readText(out);
        // Three bytes per pixel, 184320 in all. This also proves the rows are not empty, so
        // `first` is set by the single-thread run and stays the reference for 2 and 5.
        ASSERT_EQ(rows.size(), 192u * 320u * 3u);
        if (first.empty()) {
            first = rows;
        }
        EXPECT_EQ(rows, first) << threads << " threads";
    }
}

TEST(ThreadsOptionTest, CountsOutOfRangeAreRefused) {
    ScratchFolder scratch;
    const std::string raw = scratch.file("flat.raw");
    ASSERT_EQ(runTool(scratch, {"sample", raw, "--scene", "flat", "--size", "64x64"}).status, 0);
    // Just below and just above the accepted range, then a word that is no number.
    for (const char* threads : {"0", "65", "two"}) {
        const std::string out = scratch.file("out.png");
        const ToolRun run = runTool(scratch, {"develop", raw, "-o", out, "--threads", threads});
        EXPECT_NE(run.status, 0) << threads;
        // A crash would give a nonzero status as well; naming the option shows that the count was
        // what got refused.
        EXPECT_NE(run.err.find("--threads"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << threads;
    }
}

}  // namespace
}  // namespace rawmill_tool_test
