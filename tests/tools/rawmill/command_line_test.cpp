// The tool answers as command-line users expect: help on standard output with status 0 when asked
// for, on standard error with status 2 after a mistake; --out-dir makes its own last folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace rawmill_tool_test {
namespace {

// Every argument is followed by a space, the last one too, so {"decode", "--help"} gives "decode
// --help " and an empty list gives an empty string. The text only labels a failing case.
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) {
        text += a + " ";
    }
    return text;
}

// Help asked for goes to standard output with status 0 and runs nothing; a mistake shows the
// usage on standard error with status 2.
TEST(CommandLineTest, HelpGoesWhereItWasAskedFor) {
    ScratchFolder scratch;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string usage;
    };
    // The .raw paths are only names inside the scratch folder; no file is written there. Status 0
    // for "develop a.raw --mode small --help" therefore shows that help is answered even when the
    // input named before it does not exist. In contrast, "sample x.raw -h" is expected to count as
    // a mistake.
    const Case cases[] = {
        {{"--help"}, 0, "usage: rawmill COMMAND"},
        {{"-h"}, 0, "usage: rawmill COMMAND"},
        {{"decode", "--help"}, 0, "usage: rawmill decode"},
        {{"develop", "--help"}, 0, "usage: rawmill develop"},
        {{"develop", "-h"}, 0, "usage: rawmill develop"},
        {{"develop", scratch.file("a.raw"), "--mode", "small", "--help"},
         0,
         "usage: rawmill develop"},
        {{"info", "--help"}, 0, "usage: rawmill info"},
        {{"sample", "--help"}, 0, "usage: rawmill sample"},
        {{"sample", "-h"}, 0, "usage: rawmill sample"},
        {{}, 2, "usage: rawmill COMMAND"},
        {{"frobnicate"}, 2, "usage: rawmill COMMAND"},
        {{"decode"}, 2, "usage: rawmill decode"},
        {{"develop"}, 2, "usage: rawmill develop"},
        {{"info"}, 2, "usage: rawmill info"},
        {{"sample"}, 2, "usage: rawmill sample"},
        {{"sample", scratch.file("x.raw"), "-h"}, 2, "usage: rawmill sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ToolRun run = runTool(scratch, c.args);
        EXPECT_EQ(run.status, c.status);
        // The expected status, not the actual one, picks the stream to search, so a run that ends
        // with the wrong status is still held to the output its row asks for.
        const std::string& shown = c.status == 0 ? run.out : run.err;
        const std::string& quiet = c.status == 0 ? run.err : run.out;
        // Asked for, the usage is all there is; after a mistake it follows the complaint.
        const size_t at = shown.find(c.usage);
        EXPECT_NE(at, std::string::npos) << shown;
        if (c.status == 0) {
            EXPECT_EQ(at, 0u) << shown;
        }
        EXPECT_EQ(quiet, "");
    }
    // Neither help nor a mistake ran a command.
    EXPECT_TRUE(namesIn(scratch.file("")).empty());
}

// GoogleTest builds a new fixture for each test, so each starts with its own scratch folder and
// two fresh samples, and no output folder carries over.
class OutDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        first = makeSample(scratch, "first.raw", "96x64", "edges");
        second = makeSample(scratch, "second.raw", "96x64", "ramp");
        // An empty path counts as a sample that could not be made. The fatal failure here keeps
        // the test body from running without its inputs.
        ASSERT_FALSE(first.empty() || second.empty());
    }
    // Both samples go through one run, so the folder has to serve more than one output.
    ToolRun developInto(const std::string& folder) {
        return runTool(scratch, {"develop", first, second, "--out-dir", folder, "--mode", "small"});
    }
    ScratchFolder scratch;
    std::string first, second;
};

TEST_F(OutDirTest, AMissingFolderIsMade) {
    // Neither folder exists yet; the second is spelled with a trailing slash, which must not
    // change the result.
    for (const std::string& folder : {scratch.file("out"), scratch.file("slash/")}) {
        SCOPED_TRACE(folder);
        const ToolRun run = developInto(folder);
        EXPECT_EQ(run.status, 0) << run.err;
        // Whole lists are compared, so a stray extra file fails as surely as a missing picture.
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
    // Status 1 sets a folder that cannot be made apart from the usage mistakes above, which end
    // with 2.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot make folder " + scratch.file("no/such/out") +
                           ": the folder it would be in does not exist"),
              std::string::npos)
        << run.err;
    // Looking at the topmost missing level also catches a run that made "no" or "no/such" before
    // giving up.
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
    // The old content must still be there: a file replaced by another of the same name would fail
    // here.
    EXPECT_EQ(readText(inTheWay), "mine");
}

}  // namespace
}  // namespace rawmill_tool_test
