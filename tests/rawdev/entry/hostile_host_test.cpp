// A development on a host that refuses threads, limits memory, takes fewer bytes than asked or
// kills the process: it ends promptly with a code (or the very rows of the single pass), closes
// what it opened and leaves no work file behind. Limits are set in child processes, which the
// parent waits for with a deadline, so a hang fails the test instead of stalling it.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "buffers/block_allocator.h"
#include "entry/develop_entry.h"
#include "entry/row_bands.h"
#include "rawdev/export/caller_streams.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"
#include "support/sanitizers.h"

namespace rawmill {
namespace {

using testing::CallerDestination;
using testing::CallerSource;
using testing::TemporaryFolderGuard;

// The old export's thread count, read at every call.
constexpr const char* kThreadsVariable = "RAWMILL_THREADS";

constexpr int kHung = -1;
constexpr int kKilled = -2;

std::vector<uint8_t> noiseContainer(uint16_t width, uint16_t height) {
    return rawwriter::buildContainer(rawwriter::seededNoise(width, height, 5),
                                     rawwriter::defaultProperties(width, height));
}

struct Developed {
    int32_t result;
    std::vector<std::vector<uint8_t>> rows;
};

Developed develop(const std::vector<uint8_t>& file, uint32_t mode, int threads,
                  int shortAtWrite = -1, int32_t stopAt = -1, CallerDestination* seen = nullptr) {
    setenv(kThreadsVariable, std::to_string(threads).c_str(), 1);
    CallerSource source(file);
    CallerDestination destination;
    destination.shortAtWrite = shortAtWrite;
    destination.stopAt = stopAt;
    DevelopParams params{};
    const int32_t r = Pixora_DevelopV27(source.get(), mode, 0, OUTPUT_RGB8, &params,
                                        destination.get(), nullptr, 0);
    unsetenv(kThreadsVariable);
    EXPECT_EQ(source.opens, source.closes) << "the source was left open";
    if (seen != nullptr) {
        seen->opens = destination.opens;
        seen->closes = destination.closes;
    }
    return {r, destination.rows};
}

// Runs `work` in a child process; its exit status, kHung when it outlives `seconds` (it is
// killed then) or kKilled when a signal ended it.
int inChild(const std::function<int()>& work, int seconds = 60) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(work());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return kHung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kKilled;
}

// Exit statuses of a child's development, compared with the rows of the single pass.
constexpr int kSameRows = 0;
constexpr int kOutOfMemory = 1;
constexpr int kOtherOutcome = 2;
constexpr int kLimitRefused = 3;

int outcome(const Developed& got, const Developed& single) {
    if (got.result == RESULT_OK && got.rows == single.rows) {
        return kSameRows;
    }
    return got.result == RESULT_NO_MEMORY ? kOutOfMemory : kOtherOutcome;
}

class HostileHostTest : public ::testing::Test {
  protected:
    TemporaryFolderGuard temporary;
};

// As an unprivileged user with room for `processes` tasks (the process itself among them), so
// that the workers' threads cannot all start.
TEST_F(HostileHostTest, RefusedThreadsEndTheDevelopmentPromptly) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a process limit binds only an unprivileged user, and only root can "
                        "become one here";
    }
    const std::vector<uint8_t> file = noiseContainer(256, 192);
    struct Case {
        uint32_t mode;
        rlim_t processes;
        bool mayRunOutOfMemory;  // no worker at all could start
    };
    const Case cases[] = {
        {DEVELOP_FULL, 1, true},   {DEVELOP_QUICK, 1, true}, {DEVELOP_FULL, 3, false},
        {DEVELOP_QUICK, 3, false}, {DEVELOP_FULL, 6, false}, {DEVELOP_SMALL, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(c.processes) +
                     " processes");
        const Developed single = develop(file, c.mode, 1);
        ASSERT_EQ(single.result, RESULT_OK);
        const int status = inChild([&] {
            const rlimit limit{c.processes, c.processes};
            // The work files go to the test's private folder, which the user must own.
            if (chown(std::getenv("TMPDIR"), 65534, 65534) != 0 || setgid(65534) != 0 ||
                setuid(65534) != 0 || setrlimit(RLIMIT_NPROC, &limit) != 0) {
                return kLimitRefused;
            }
            return outcome(develop(file, c.mode, 8), single);
        });
        ASSERT_NE(status, kLimitRefused);
        EXPECT_NE(status, kHung) << "the development hung";
        // A sanitizer's own threads count against the limit too.
        if (c.mayRunOutOfMemory || kShadowMemorySanitizer) {
            EXPECT_TRUE(status == kSameRows || status == kOutOfMemory) << status;
        } else {
            EXPECT_EQ(status, kSameRows);
        }
    }
}

// Mapped size of this process in bytes.
uint64_t mappedBytes() {
    unsigned long long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Under an address-space limit that leaves room for a few workers, not for fifteen, the library
// takes fewer threads instead of failing.
TEST_F(HostileHostTest, AddressSpaceLimitGivesFewerThreadsNotAFailure) {
    if (kShadowMemorySanitizer || mappedBytes() == 0) {
        GTEST_SKIP() << "a sanitizer reserves more address space than any limit could leave";
    }
    const std::vector<uint8_t> file = noiseContainer(256, 192);
    for (uint32_t mode : {DEVELOP_FULL, DEVELOP_QUICK}) {
        for (uint64_t room : {uint64_t{40} << 20, uint64_t{64} << 20}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(room >> 20) +
                         " MiB to spare");
            const Developed single = develop(file, mode, 1);
            ASSERT_EQ(single.result, RESULT_OK);
            const int status = inChild([&] {
                const rlim_t bytes = mappedBytes() + room;
                const rlimit limit{bytes, bytes};
                if (setrlimit(RLIMIT_AS, &limit) != 0) {
                    return kLimitRefused;
                }
                return outcome(develop(file, mode, 15), single);
            });
            ASSERT_NE(status, kLimitRefused);
            EXPECT_EQ(status, kSameRows);
        }
    }
}

// A destination that reports success for fewer bytes than it was given has lost the rest: the
// development fails with a write failure in every mode and at every thread count, and the
// destination it opened is closed, as after a stop.
TEST_F(HostileHostTest, ShortWritesFailAndTheDestinationIsClosedOnEveryPath) {
    const std::vector<uint8_t> file = noiseContainer(144, 96);
    struct Case {
        const char* what;
        int shortAtWrite;
        int32_t stopAt;
        int32_t expected;
    };
    const Case cases[] = {
        {"short first write", 0, -1, RESULT_FILE_WRITE},
        {"short later write", 7, -1, RESULT_FILE_WRITE},
        {"stop at the end", -1, 100, 0x5151},
    };
    for (uint32_t mode : {DEVELOP_FULL, DEVELOP_QUICK, DEVELOP_SMALL, DEVELOP_THUMBNAIL}) {
        for (int threads : {1, 4}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + " in mode " + std::to_string(mode) + " at " +
                             std::to_string(threads) + " threads");
                const size_t blocks = liveBlockCount();
                CallerDestination counts;
                EXPECT_EQ(develop(file, mode, threads, c.shortAtWrite, c.stopAt, &counts).result,
                          c.expected);
                EXPECT_EQ(counts.opens, 1);
                EXPECT_EQ(counts.closes, 1);
                EXPECT_EQ(liveBlockCount(), blocks);
                EXPECT_TRUE(temporary.leftovers().empty());
            }
        }
    }
}

// A process killed in the middle of a development whose plane lives in a temporary file leaves
// no file behind: the work file has no name from the moment it is made.
TEST_F(HostileHostTest, KilledProcessLeavesNoWorkFile) {
    const std::vector<uint8_t> file = noiseContainer(192, 128);
    for (uint32_t mode : {DEVELOP_FULL, DEVELOP_SMALL}) {
        SCOPED_TRACE(mode);
        const int status = inChild([&] {
            // Every allocation the size of the plane's trial or more is refused, so the plane
            // goes to a file; the first row written ends the process as a kill would.
            setAllocationHook([](size_t size) { return size < kPlaneMemoryReserve; });
            setenv(kThreadsVariable, "1", 1);
            CallerSource source(file);
            CallerDestination destination;
            destination.onWrite = [](CallerDestination&) { raise(SIGKILL); };
            DevelopParams params{};
            return Pixora_DevelopV27(source.get(), mode, 0, OUTPUT_RGB8, &params, destination.get(),
                                     nullptr, 0) == RESULT_OK
                       ? 0
                       : 1;
        });
        EXPECT_EQ(status, kKilled) << "the development never wrote a row";
        EXPECT_TRUE(temporary.leftovers().empty()) << temporary.leftovers().front();
    }
}

}  // namespace
}  // namespace rawmill
