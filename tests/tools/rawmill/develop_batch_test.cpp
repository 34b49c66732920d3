// A batch stopped by a signal stops as a whole: every worker stops, is waited for and leaves no
// partial file, and the batch says so.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace rawmill_tool_test {
namespace {

// Temporary pictures in `folder`: names starting with ".rawmill.".
int partialFilesIn(const std::string& folder) {
    int count = 0;
    for (const std::string& name : namesIn(folder)) {
        count += name.rfind(".rawmill.", 0) == 0 ? 1 : 0;
    }
    return count;
}

TEST(DevelopBatchTest, AStopReachesEveryWorkerAndLeavesNoFiles) {
    ScratchFolder scratch;
    const std::string first = makeSample(scratch, "first.raw", "2400x1600", "edges");
    const std::string second = makeSample(scratch, "second.raw", "2400x1600", "noise");
    ASSERT_FALSE(first.empty() || second.empty());
    struct Case {
        const char* name;
        int signal;
        bool wholeGroup;  // Ctrl-C reaches every process of the terminal's group
    };
    const Case cases[] = {
        {"SIGTERM to the parent only", SIGTERM, false},
        {"SIGINT to the parent only", SIGINT, false},
        {"Ctrl-C", SIGINT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = scratch.file(std::string("out-") + std::to_string(c.signal) +
                                             (c.wholeGroup ? "-group" : ""));
        std::filesystem::create_directory(out);
        const std::string stdoutPath = scratch.file("batch-out.txt");
        const std::string stderrPath = scratch.file("batch-err.txt");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setpgid(0, 0);
            std::freopen(stdoutPath.c_str(), "w", stdout);
            std::freopen(stderrPath.c_str(), "w", stderr);
            execl(RAWMILL_TOOL_PATH, "rawmill", "develop", first.c_str(), second.c_str(),
                  "--out-dir", out.c_str(), "-j", "2", "--bits", "16", static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(pid, pid);
        // Both workers are writing once both temporary pictures exist.
        for (int i = 0; i < 20000 && partialFilesIn(out) < 2; ++i) {
            usleep(1000);
        }
        ASSERT_EQ(partialFilesIn(out), 2);
        kill(c.wholeGroup ? -pid : pid, c.signal);
        int raw = 0;
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 130);
        // No worker outlives the batch.
        errno = 0;
        EXPECT_EQ(kill(-pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
        const std::string said = readText(stdoutPath);
        EXPECT_NE(said.find("first.raw -> " + out + "/first.png: interrupted"), std::string::npos)
            << said;
        EXPECT_NE(said.find("second.raw -> " + out + "/second.png: interrupted"), std::string::npos)
            << said;
        EXPECT_NE(readText(stderrPath).find("rawmill: interrupted"), std::string::npos)
            << readText(stderrPath);
        EXPECT_TRUE(namesIn(out).empty());
    }
}

}  // namespace
}  // namespace rawmill_tool_test
