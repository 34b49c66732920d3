// Inputs and outputs the tool refuses before any work: nothing the user had is overwritten and
// nothing waits forever.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace rawmill_tool_test {
namespace {

// Runs the tool on command lines it must turn down, then checks the exit status, the message and
// that no output appeared. Each test starts with its own scratch folder holding a sample a.raw,
// and `original` keeps that file's bytes from before the first run. If the sample cannot be made,
// the assertion in SetUp keeps the test body from running. The tests then add their links, copies
// or pipe and walk a table of cases through runTool, all in that one folder, so files must stay
// intact from case to case.
class FileChecksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        raw = makeSample(scratch, "a.raw", "96x64");
        ASSERT_FALSE(raw.empty());
        original = readText(raw);
    }
    ScratchFolder scratch;
    std::string raw;
    std::string original;
};

TEST_F(FileChecksTest, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    // The folder has to exist before the runs, because a path such as sub/../a.raw resolves only
    // through a real sub.
    std::filesystem::create_directory(scratch.file("sub"));
    // A hard link is a second name for the same file, so comparing paths, even resolved ones,
    // cannot tell that linked.png is the input.
    std::filesystem::create_hard_link(raw, scratch.file("linked.png"));
    std::filesystem::create_symlink(raw, scratch.file("sub/pointing.png"));
    // A RAW picture whose name is that of its default output.
    std::filesystem::copy_file(raw, scratch.file("shot.png"));
    const std::string params = scratch.file("params.bin");
    // 290 bytes is the length that picture_metadata_test.cpp asserts for a dumped record.
    writeText(params, std::string(290, '\0'));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string kept;  // the file that must come through unchanged
    };
    const std::string other = scratch.file("other.png");
    const Case cases[] = {
        {"picture over the input", {"develop", raw, "-o", raw}, raw},
        {"the same path spelled differently",
         {"develop", raw, "-o", scratch.file("sub/../a.raw")},
         raw},
        {"a hard link to the input", {"develop", raw, "-o", scratch.file("linked.png")}, raw},
        {"a symbolic link to the input",
         {"develop", raw, "-o", scratch.file("sub/pointing.png")},
         raw},
        {"record dump over the input", {"develop", raw, "-o", other, "--dump-params", raw}, raw},
        {"record dump over the parameter record",
         {"develop", raw, "-o", other, "--params", params, "--dump-params", params},
         params},
        {"a batch target over one of its inputs",
         {"develop", raw, scratch.file("shot.png"), "--out-dir", scratch.file("")},
         scratch.file("shot.png")},
        {"decoded plane over the input", {"decode", raw, raw}, raw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kept = readText(c.kept);
        // The listing is taken anew before the run, so a leftover temporary file or a half-done
        // batch, such as an a.png beside the refused shot.png, shows up as a difference.
        const std::vector<std::string> before = namesIn(scratch.file(""));
        const ToolRun run = runTool(scratch, c.args);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find("refusing to overwrite"), std::string::npos) << run.err;
        EXPECT_EQ(namesIn(scratch.file("")), before);
        EXPECT_TRUE(readText(c.kept) == kept);
    }
    // Inside the loop the input is compared only when it is the case's own `kept` file. This last
    // check covers the cases that watch params.bin or shot.png instead.
    EXPECT_TRUE(readText(raw) == original);
}

TEST_F(FileChecksTest, BatchOutputsOfTheSameNameAreRefusedNamingBothInputs) {
    for (const char* folder : {"a", "b", "o"}) {
        std::filesystem::create_directory(scratch.file(folder));
    }
    const std::string first = scratch.file("a/x.raw");
    const std::string second = scratch.file("b/x.raw");
    std::filesystem::copy_file(raw, first);
    std::filesystem::copy_file(raw, second);
    std::filesystem::copy_file(raw, scratch.file("a/x.old"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string firstInput, secondInput;
    };
    // An output takes its input's stem and drops the folder and extension, so a/x.raw, b/x.raw and
    // a/x.old would all claim the same name in o.
    const Case cases[] = {
        {"same names from two folders",
         {"develop", first, second, "--out-dir", scratch.file("o"), "-j", "2"},
         first,
         second},
        {"one input given twice",
         {"develop", first, first, "--out-dir", scratch.file("o")},
         first,
         first},
        {"one stem under two extensions",
         {"develop", first, scratch.file("a/x.old"), "--out-dir", scratch.file("o")},
         first,
         scratch.file("a/x.old")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(scratch, c.args);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find("output of " + c.firstInput), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("output of " + c.secondInput), std::string::npos) << run.err;
        EXPECT_TRUE(namesIn(scratch.file("o")).empty());
        EXPECT_EQ(run.out.find("ok"), std::string::npos) << run.out;
    }
}

TEST_F(FileChecksTest, InputsThatAreNoRegularFileAreRefusedWithTheReason) {
    const std::string fifo = scratch.file("pipe.raw");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so the
    // tool has to look at the file type before it opens the input that way.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = scratch.file("huge.raw");
    {
        std::filesystem::copy_file(raw, huge);
        // Sparse: no disk space is used.
        std::filesystem::resize_file(huge, (uint64_t{1} << 32) + 1);
    }
    struct Case {
        const char* name;
        std::string input;
        const char* reason;
    };
    const Case cases[] = {
        {"a pipe without a writer", fifo, "not a regular file"},
        {"a folder", scratch.file(""), "is a folder"},
        {"a file over 4 GiB", huge, "cannot be larger than 4 GiB"},
        {"a missing file", scratch.file("absent.raw"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"develop", c.input, "-o", scratch.file("x.png")},
              std::vector<std::string>{"decode", c.input, scratch.file("x.pgm")},
              std::vector<std::string>{"info", c.input}}) {
            SCOPED_TRACE(args.front());
            const ToolRun run = runTool(scratch, args);
            // Status 1 is for a file that cannot be used. Mistakes in the command line itself give
            // 2 in the other tests.
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
            // "Success" is the system's text for error number 0, which would appear if a message
            // were built from errno when no system call had failed.
            EXPECT_EQ(run.err.find("Success"), std::string::npos) << run.err;
        }
        EXPECT_FALSE(std::filesystem::exists(scratch.file("x.png")));
        EXPECT_FALSE(std::filesystem::exists(scratch.file("x.pgm")));
    }
}

}  // namespace
}  // namespace rawmill_tool_test
