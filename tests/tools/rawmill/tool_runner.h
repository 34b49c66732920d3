#pragma once

// Runs the `rawmill` binary in a scratch folder and collects what it printed.

#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rawmill_tool_test {

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rawmill-tool-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a scratch folder";
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

inline ToolRun runTool(const ScratchFolder& scratch, const std::vector<std::string>& args) {
    std::string command = quoted(RAWMILL_TOOL_PATH);
    for (const std::string& a : args) {
        command += " " + quoted(a);
    }
    const std::string out = scratch.file("stdout.txt");
    const std::string err = scratch.file("stderr.txt");
    command += " >" + quoted(out) + " 2>" + quoted(err);
    ToolRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readText(out);
    run.err = readText(err);
    return run;
}

// A synthetic picture made by `rawmill sample`; empty when that failed.
inline std::string makeSample(const ScratchFolder& scratch, const std::string& name,
                              const std::string& size, const std::string& scene = "patches") {
    const std::string path = scratch.file(name);
    const ToolRun made = runTool(scratch, {"sample", path, "--scene", scene, "--size", size});
    EXPECT_EQ(made.status, 0) << made.err;
    return made.status == 0 ? path : std::string();
}

// Names in a folder, sorted, other than the tool's captured output.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n != "stdout.txt" && n != "stderr.txt") {
            names.push_back(n);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A resource limit for one run: RLIMIT_FSIZE stands in for a full disk (with SIGXFSZ ignored,
// writes past it fail with EFBIG), RLIMIT_AS for a machine short of memory.
struct Limit {
    int resource;
    rlim_t value;
};

inline constexpr int kLimitedRunTenthsOfSeconds = 1200;

// How a limited run starts: whether SIGXFSZ keeps its default action (ending the process, as in
// a shell under `ulimit -f`) and where standard output goes (empty: stdout.txt, read back).
struct RunSetting {
    bool fileSizeSignal = false;
    std::string standardOutput;
};

inline ToolRun runToolLimited(const ScratchFolder& scratch, const std::vector<std::string>& args,
                              const std::vector<Limit>& limits, const RunSetting& setting = {}) {
    const std::string out =
        setting.standardOutput.empty() ? scratch.file("stdout.txt") : setting.standardOutput;
    const std::string err = scratch.file("stderr.txt");
    std::vector<std::string> words = {"rawmill"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, setting.fileSizeSignal ? SIG_DFL : SIG_IGN);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        for (const Limit& l : limits) {
            const rlimit limit{l.value, l.value};
            setrlimit(l.resource, &limit);
        }
        execv(RAWMILL_TOOL_PATH, argv.data());
        _exit(127);
    }
    // A run that hangs is killed after a while and counts as one that did not exit.
    ToolRun run;
    int raw = 0;
    for (int waited = 0; pid > 0; ++waited) {
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            break;
        }
        if (done < 0 || waited == kLimitedRunTenthsOfSeconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            break;
        }
        usleep(100000);
    }
    run.out = setting.standardOutput.empty() ? readText(out) : std::string();
    run.err = readText(err);
    return run;
}

}  // namespace rawmill_tool_test
