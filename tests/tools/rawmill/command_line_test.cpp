// The tool answers as command-line users expect: help on standard output with status 0 when asked
// for, on standard error with status 2 after a mistake; --out-dir makes its own last folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace rawmill_tool_test {
namespace {

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) {
        text += a + " ";
    }
    return text;
}

TEST(CommandLineTest, HelpAskedForGoesToStandardOutputAndSucceeds) {
    ScratchFolder scratch;
    struct Case {
        std::vector<std::string> args;
        std::string usage;
    };
    const Case cases[] = {
        {{"--help"}, "usage: rawmill COMMAND"},
        {{"-h"}, "usage: rawmill COMMAND"},
        {{"decode", "--help"}, "usage: rawmill decode"},
        {{"develop", "--help"}, "usage: rawmill develop"},
        {{"develop", "-h"}, "usage: rawmill develop"},
        {{"develop", scratch.file("a.raw"), "--mode", "small", "--help"}, "usage: rawmill develop"},
        {{"info", "--help"}, "usage: rawmill info"},
        {{"sample", "--help"}, "usage: rawmill sample"},
        {{"sample", "-h"}, "usage: rawmill sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun run = runTool(scratch, c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind(c.usage, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
    // Asking for help never runs the command.
    EXPECT_TRUE(namesIn(scratch.file("")).empty());
}

TEST(CommandLineTest, MistakesShowUsageOnStandardErrorAndFail) {
    ScratchFolder scratch;
    struct Case {
        std::vector<std::string> args;
        std::string usage;
    };
    const Case cases[] = {
        {{}, "usage: rawmill COMMAND"},
        {{"frobnicate"}, "usage: rawmill COMMAND"},
        {{"decode"}, "usage: rawmill decode"},
        {{"develop"}, "usage: rawmill develop"},
        {{"info"}, "usage: rawmill info"},
        {{"sample"}, "usage: rawmill sample"},
        {{"sample", scratch.file("x.raw"), "-h"}, "usage: rawmill sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun run = runTool(scratch, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.usage), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

class OutDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        first = makeSample(scratch, "first.raw", "96x64", "edges");
        second = makeSample(scratch, "second.raw", "96x64", "ramp");
        ASSERT_FALSE(first.empty() || second.empty());
    }
    ToolRun developInto(const std::string& folder) {
        return runTool(scratch, {"develop", first, second, "--out-dir", folder, "--mode", "small"});
    }
    ScratchFolder scratch;
    std::string first, second;
};

TEST_F(OutDirTest, AMissingFolderIsMade) {
    for (const std::string& folder : {scratch.file("out"), scratch.file("slash/")}) {
        SCOPED_TRACE(folder);
        const ToolRun run = developInto(folder);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"first.png", "second.png"}));
    }
}

TEST_F(OutDirTest, AnExistingFolderKeepsWhatItHolds) {
    const std::string folder = scratch.file("out");
    std::filesystem::create_directory(folder);
    writeText(folder + "/notes.txt", "kept");
    const ToolRun run = developInto(folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"first.png", "notes.txt", "second.png"}));
    EXPECT_EQ(readText(folder + "/notes.txt"), "kept");
}

TEST_F(OutDirTest, OnlyTheLastLevelIsMade) {
    const ToolRun run = developInto(scratch.file("no/such/out"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot make folder " + scratch.file("no/such/out") +
                           ": the folder it would be in does not exist"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("no")));
    EXPECT_EQ(run.out.find("ok"), std::string::npos) << run.out;
}

TEST_F(OutDirTest, AFileInTheWayIsRefusedAndKept) {
    const std::string inTheWay = scratch.file("out");
    writeText(inTheWay, "mine");
    const ToolRun run = developInto(inTheWay);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--out-dir " + inTheWay + " is not a folder"), std::string::npos)
        << run.err;
    EXPECT_EQ(readText(inTheWay), "mine");
}

}  // namespace
}  // namespace rawmill_tool_test
