// The tool on a hostile host: limits on memory and file size, outputs that cannot be written,
// outputs that are devices, pipes, links or sockets. Every failure is an exit status of 1 with a
// message; nothing the user had is lost and no temporary file stays behind.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace rawmill_tool_test {
namespace {

bool hasTemporaryFiles(const std::string& folder) {
    for (const std::string& name : namesIn(folder)) {
        if (name.rfind(".rawmill.", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Short of memory, at the default thread count, the tool still develops the picture: fewer
// threads, or the plane in a file, rather than "out of memory".
TEST(HostileHostCommandTest, MemoryLimitsBelowTheDefaultThreadsStillDevelop) {
    if (kShadowMemorySanitizer) {
        GTEST_SKIP() << "the address sanitizer reserves more address space than the limits allow";
    }
    ScratchFolder scratch;
    struct Case {
        const char* size;
        const char* mode;
        rlim_t kibibytes;
    };
    const Case cases[] = {
        {"256x192", "full", 80000},    {"256x192", "quick", 80000},
        {"3152x2068", "full", 80000},  {"3152x2068", "quick", 150000},
        {"3152x2068", "full", 155000}, {"3152x2068", "quick", 160000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " " + c.mode + " under " + std::to_string(c.kibibytes) +
                     " KiB");
        const std::string raw = makeSample(scratch, std::string(c.size) + ".raw", c.size);
        ASSERT_FALSE(raw.empty());
        const std::string free = scratch.file("free.bin");
        const std::string limited = scratch.file("limited.bin");
        ASSERT_EQ(runTool(scratch, {"develop", raw, "-o", free, "--mode", c.mode, "-q"}).status, 0);
        const ToolRun run =
            runToolLimited(scratch, {"develop", raw, "-o", limited, "--mode", c.mode, "-q"},
                           {{RLIMIT_AS, c.kibibytes * 1024}});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(readText(limited) == readText(free));
    }
}

// A file-size limit, with SIGXFSZ at its default action (as `ulimit -f` leaves it) or ignored
// (as a full disk behaves), fails the write: a message, the old file kept, no temporary left.
TEST(HostileHostCommandTest, FileSizeLimitIsAWriteFailureForEveryWriter) {
    ScratchFolder scratch;
    // Noise, so that even the compressed picture is well past the limit.
    const std::string raw = makeSample(scratch, "scene.raw", "384x256", "noise");
    ASSERT_FALSE(raw.empty());
    struct Case {
        const char* what;
        std::vector<std::string> args;  // "OUT" stands for the output
        const char* output;
    };
    const Case cases[] = {
        {"develop", {"develop", raw, "-o", "OUT", "-q"}, "picture.png"},
        {"decode", {"decode", raw, "OUT"}, "plane.pgm"},
        {"sample", {"sample", "OUT", "--size", "512x512"}, "big.raw"},
    };
    for (const bool signalDefault : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (signalDefault ? ", SIGXFSZ default" : ", ignored"));
            const std::string out = scratch.file(c.output);
            writeText(out, "what the user had");
            std::vector<std::string> args = c.args;
            for (std::string& a : args) {
                a = a == "OUT" ? out : a;
            }
            const ToolRun run =
                runToolLimited(scratch, args, {{RLIMIT_FSIZE, 8192}}, {signalDefault, ""});
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
            EXPECT_TRUE(readText(out) == "what the user had");
            EXPECT_FALSE(hasTemporaryFiles(scratch.file("")));
        }
    }
}

TEST(HostileHostCommandTest, RecordDumpThatCannotBeWrittenFailsTheRun) {
    ScratchFolder scratch;
    const std::string raw = makeSample(scratch, "scene.raw", "96x64");
    ASSERT_FALSE(raw.empty());
    std::filesystem::create_directory(scratch.file("a folder"));
    struct Case {
        const char* what;
        std::string dump;
    };
    const Case cases[] = {
        {"in a missing folder", scratch.file("missing/record.bin")},
        {"onto a folder", scratch.file("a folder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = runTool(scratch, {"develop", raw, "-o", scratch.file("out.png"),
                                              "--dump-params", c.dump, "-q"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("cannot write " + c.dump), std::string::npos) << run.err;
        EXPECT_TRUE(std::filesystem::is_directory(scratch.file("a folder")));
    }
}

// Every worker of a batch would write the one record: refused before any work.
TEST(HostileHostCommandTest, RecordDumpWithSeveralInputsIsRefused) {
    ScratchFolder scratch;
    const std::string a = makeSample(scratch, "a.raw", "96x64");
    const std::string b = makeSample(scratch, "b.raw", "96x64");
    const std::vector<std::string> before = namesIn(scratch.file(""));
    const ToolRun run =
        runTool(scratch, {"develop", a, b, "--dump-params", scratch.file("record.bin"), "-q"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--dump-params takes one input"), std::string::npos) << run.err;
    EXPECT_EQ(namesIn(scratch.file("")), before);
}

// A character device or a pipe is written directly and stays what it was; a symbolic link is
// followed, so its target gets the picture and the link stays a link; other special files are
// refused.
TEST(HostileHostCommandTest, SpecialOutputsAreWrittenDirectlyFollowedOrRefused) {
    ScratchFolder scratch;
    const std::string raw = makeSample(scratch, "scene.raw", "96x64");
    ASSERT_FALSE(raw.empty());
    const std::string reference = scratch.file("reference.ppm");
    ASSERT_EQ(runTool(scratch, {"develop", raw, "-o", reference, "-q"}).status, 0);

    // A null device of our own, so nothing of the system's is at stake.
    const std::string device = scratch.file("null");
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here (needs root)";
    }
    ToolRun run = runTool(scratch, {"develop", raw, "-o", device, "--format", "ppm", "-q"});
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(stat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device was replaced";

    // A link to a regular file in another folder, and a link to a link to the device.
    std::filesystem::create_directory(scratch.file("elsewhere"));
    const std::string target = scratch.file("elsewhere/target.ppm");
    writeText(target, "old");
    const std::string link = scratch.file("link.ppm");
    std::filesystem::create_symlink(target, link);
    run = runTool(scratch, {"develop", raw, "-o", link, "-q"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(readText(target) == readText(reference));
    EXPECT_FALSE(hasTemporaryFiles(scratch.file("elsewhere")));
    const std::string deviceLink = scratch.file("device-link");
    std::filesystem::create_symlink("null", deviceLink);
    run = runTool(scratch, {"develop", raw, "-o", deviceLink, "--format", "ppm", "-q"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(stat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device behind the link was replaced";

    // A socket is neither: refused, and left as it was.
    const std::string socketPath = scratch.file("socket");
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    run = runTool(scratch, {"develop", raw, "-o", socketPath, "--format", "ppm", "-q"});
    close(s);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("special file"), std::string::npos) << run.err;
    ASSERT_EQ(lstat(socketPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
}

// Standard output as the output, through its /proc link: the picture arrives down the pipe.
TEST(HostileHostCommandTest, PipeOutputGetsThePictureDirectly) {
    ScratchFolder scratch;
    const std::string raw = makeSample(scratch, "scene.raw", "96x64");
    ASSERT_FALSE(raw.empty());
    const std::string reference = scratch.file("reference.ppm");
    ASSERT_EQ(runTool(scratch, {"develop", raw, "-o", reference, "-q"}).status, 0);
    const std::string command = quoted(RAWMILL_TOOL_PATH) + " develop " + quoted(raw) +
                                " -o /proc/self/fd/1 --format ppm -q 2>/dev/null | cat";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string received;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        received.append(buffer, n);
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_TRUE(received == readText(reference)) << received.size() << " bytes";
}

// What the tool prints on standard output is part of its result.
TEST(HostileHostCommandTest, UnwritableStandardOutputFailsInfoAndBatchSummary) {
    ScratchFolder scratch;
    const std::string a = makeSample(scratch, "a.raw", "96x64");
    const std::string b = makeSample(scratch, "b.raw", "96x64");
    std::filesystem::create_directory(scratch.file("out"));
    const std::vector<std::vector<std::string>> commands = {
        {"info", a},
        {"info", a, "--json"},
        {"develop", a, b, "--out-dir", scratch.file("out"), "-q"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.front() + " " + args.back());
        const ToolRun run = runToolLimited(scratch, args, {}, {false, "/dev/full"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("cannot write standard output"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace rawmill_tool_test
