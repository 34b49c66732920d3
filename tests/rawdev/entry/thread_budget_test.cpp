// The default thread count follows the cores the process may really use, and the band workers
// fit the memory budget and the address space left.

#include "entry/thread_budget.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "entry/row_bands.h"
#include "entry/run_development.h"
#include "rawdev/buffers/temp_dir.h"

namespace rawmill {
namespace {

// A control-group tree in a scratch folder.
class CgroupTree {
  public:
    // Parent folders are made first, so a nested name such as "a/b/cpu.max" can be written into a
    // tree that does not hold "a/b" yet.
    void put(const std::string& file, const std::string& text) const {
        const std::filesystem::path path = folder_.path() / file;
        std::filesystem::create_directories(path.parent_path());
        testing::writeFile(path.string(), text);
    }
    std::string root() const { return folder_.path().string(); }

  private:
    testing::TempDir folder_;
};

// Each case gives the text of a process's group list and the quota files that list leads to. The
// expected count is quota over period, rounded up: 250000 / 100000 = 2.5 gives 3, and 20000 /
// 100000 = 0.2 gives 1. Zero stands for "no limit found", which covers an unlimited quota, missing
// files and unreadable text alike. Along a path the tightest group wins, so 2 cores on "a" beat 8
// on "a/b".
TEST(ThreadBudgetTest, CpuQuotaOfTheProcessGroupAndItsAncestorsCounts) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string procCgroup;
        int32_t cores;
    };
    const Case cases[] = {
        {"v2 without a quota", {{"app/cpu.max", "max 100000\n"}}, "0::/app\n", 0},
        {"v2 quota of two and a half cores", {{"app/cpu.max", "250000 100000\n"}}, "0::/app\n", 3},
        {"v2 quota below one core", {{"app/cpu.max", "20000 100000\n"}}, "0::/app\n", 1},
        {"v2 parent's quota is tighter",
         {{"a/cpu.max", "200000 100000\n"}, {"a/b/cpu.max", "800000 100000\n"}},
         "0::/a/b\n",
         2},
        {"v2 quota on the mount root (a container)", {{"cpu.max", "400000 100000\n"}}, "0::/\n", 4},
        {"v1 cfs quota",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n"},
          {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         "4:memory:/job\n3:cpu,cpuacct:/job\n",
         3},
        {"v1 unlimited quota",
         {{"cpu/job/cpu.cfs_quota_us", "-1\n"}, {"cpu/job/cpu.cfs_period_us", "100000\n"}},
         "3:cpu:/job\n",
         0},
        {"no group files at all", {}, "0::/gone\n", 0},
        {"garbage", {{"x/cpu.max", "lots\n"}}, "not a cgroup line\n0::/x\n", 0},
    };
    for (const Case& c : cases) {
        // A fresh tree for each case keeps one case's quota files from limiting the next.
        CgroupTree tree;
        for (const auto& [file, text] : c.files) {
            tree.put(file, text);
        }
        EXPECT_EQ(cpuQuotaCores(c.procCgroup, tree.root()), c.cores) << c.what;
    }
}

TEST(ThreadBudgetTest, DefaultThreadCountFollowsTheAffinityMask) {
    // The mask is changed for real, so the old one is kept to be put back before the test ends.
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    // With a single core the pinned and the unpinned count would both be 1, and the test would
    // prove nothing.
    if (CPU_COUNT(&saved) < 2) {
        GTEST_SKIP() << "the process may run on one core only";
    }
    // The first core the process may use, alone.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // The count is only stored here and judged after the mask is back, so the checks run with the
    // original cores again.
    const int32_t pinned = defaultDevelopmentThreads();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(pinned, 1);
    // An upper bound rather than equality, since a CPU quota may hold the default below the number
    // of cores in the mask.
    EXPECT_LE(defaultDevelopmentThreads(), CPU_COUNT(&saved));
}

// The count is bytes / workerBytes, capped at the number wanted and never below 1: 55 / 10 gives
// 5, 1000 / 10 = 100 is cut to 15, and 3 / 10 = 0 is raised to 1. Wanting 0 workers also gives 1.
// A worker size of 0 must not be divided by; the wanted 4 then stands.
TEST(ThreadBudgetTest, WorkersFitTheirBytes) {
    struct Case {
        int32_t wanted;
        uint64_t workerBytes;
        uint64_t bytes;
        int32_t workers;
    };
    const Case cases[] = {
        {15, 10, 1000, 15}, {15, 10, 55, 5}, {15, 10, 3, 1}, {0, 10, 1000, 1}, {4, 0, 0, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(workersThatFit(c.wanted, c.workerBytes, c.bytes), c.workers)
            << c.wanted << " of " << c.workerBytes << " in " << c.bytes;
    }
}

// Whatever the thread count asked for, the workers' memory stays within the budget (or one
// worker's, on a picture wider than the budget allows two of).
TEST(ThreadBudgetTest, BandWorkersStayWithinTheMemoryBudgetAtAnyThreadCount) {
    struct Size {
        uint16_t width, height;
    };
    for (const Size size : {Size{256, 192}, Size{3152, 2068}, Size{8192, 8192}}) {
        PictureGeometry geometry{};
        geometry.word[PictureGeometry::kSensorWidth] = size.width;
        geometry.word[PictureGeometry::kSensorHeight] = size.height;
        // The last column and row are inclusive positions, hence one less than the size; the words
        // not set here stay zero.
        geometry.word[PictureGeometry::kLastColumn] = static_cast<uint16_t>(size.width - 1);
        geometry.word[PictureGeometry::kLastRow] = static_cast<uint16_t>(size.height - 1);
        for (int threads : {1, 2, 4, 15, 64}) {
            const int32_t workers = developmentThreadsFor(geometry, threads);
            const uint64_t worker = bandWorkerBytes(geometry);
            EXPECT_LE(workers, threads);
            EXPECT_GE(workers, 1);
            // A lone worker is exempt, because the count cannot drop below 1 even when one worker
            // alone needs more than the budget.
            if (workers > 1) {
                EXPECT_LE(workers * worker, kBandMemoryBudget)
                    << size.width << " x " << size.height << " at " << threads;
            }
        }
    }
}

}  // namespace
}  // namespace rawmill
