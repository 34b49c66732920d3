/*
 * Works out how many threads and workers the process can afford from what the system reports about
 * it. The core count starts from the hardware figure and is narrowed first by the affinity mask
 * and then by the tightest control-group quota found on the way up to the root. Within the quota
 * code 0 means no limit, so files that are absent or unreadable simply drop out of the minimum.
 * The memory side measures the address space still free and divides a byte budget among workers.
 */
#include "entry/thread_budget.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace rawmill {

namespace {

std::string fileText(const std::string& path) {
    // A file that cannot be opened gives an empty string, on which the callers' number parsing
    // fails.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int32_t coresOf(long long quota, long long period) {
    // A v1 group without a limit reports a quota of -1, which lands here.
    if (quota <= 0 || period <= 0) {
        return 0;
    }
    // Part of a core counts as a whole one: 150000 over 100000 gives 2.
    return static_cast<int32_t>(std::max<long long>(1, (quota + period - 1) / period));
}

// "max 100000" or "QUOTA PERIOD".
int32_t v2Cores(const std::string& folder) {
    const std::string text = fileText(folder + "/cpu.max");
    long long quota = 0, period = 0;
    // The word "max" does not parse as a number, so an unlimited group yields 0.
    if (std::sscanf(text.c_str(), "%lld %lld", &quota, &period) != 2) {
        return 0;
    }
    return coresOf(quota, period);
}

int32_t v1Cores(const std::string& folder) {
    long long quota = 0, period = 0;
    if (std::sscanf(fileText(folder + "/cpu.cfs_quota_us").c_str(), "%lld", &quota) != 1 ||
        std::sscanf(fileText(folder + "/cpu.cfs_period_us").c_str(), "%lld", &period) != 1) {
        return 0;
    }
    return coresOf(quota, period);
}

// The smallest quota from `group` up to the root of the hierarchy mounted at `mount`.
template <typename Read>
int32_t tightestQuota(const std::string& mount, std::string group, Read read) {
    // For "/a/b" this reads the group itself, then "/a", then the mount point. A parent's smaller
    // quota binds its children, so stopping at the first one found could report too many cores.
    int32_t cores = 0;
    while (true) {
        if (const int32_t here = read(mount + group); here > 0) {
            cores = cores == 0 ? here : std::min(cores, here);
        }
        if (group.empty() || group == "/") {
            return cores;
        }
        group.resize(group.find_last_of('/'));
    }
}

bool listsController(const std::string& controllers, const std::string& name) {
    std::stringstream list(controllers);
    std::string item;
    while (std::getline(list, item, ',')) {
        // Whole names are compared, so "cpuset" or "cpuacct" does not pass for "cpu".
        if (item == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

int32_t cpuQuotaCores(const std::string& procCgroup, const std::string& cgroupRoot) {
    std::stringstream lines(procCgroup);
    std::string line;
    int32_t cores = 0;
    auto tighten = [&](int32_t found) {
        if (found > 0) {
            cores = cores == 0 ? found : std::min(cores, found);
        }
    };
    while (std::getline(lines, line)) {
        // hierarchy-ID:controllers:path
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        // Everything after the second colon is the path, even if it contains further colons.
        std::string group = line.substr(second + 1);
        // The root group "/" becomes empty, so that the mount path and the file name join with a
        // single slash.
        if (!group.empty() && group.back() == '/') {
            group.pop_back();
        }
        // An empty controller list marks the v2 hierarchy, as in "0::/a/b". On a system with both
        // versions, both kinds of line count and the smallest quota wins.
        if (controllers.empty()) {
            tighten(tightestQuota(cgroupRoot, group, v2Cores));
        } else if (listsController(controllers, "cpu")) {
            // v1 mounts the controller under its own name, often together with cpuacct.
            for (const char* mount : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"}) {
                // Mount names that do not exist yield 0, which `tighten` ignores.
                tighten(tightestQuota(cgroupRoot + mount, group, v1Cores));
            }
        }
    }
    return cores;
}

int32_t availableCores() {
    // This may be 0 when the count is unknown; the affinity count then stands in, and failing that
    // the final clamp gives 1.
    long cores = static_cast<long>(std::thread::hardware_concurrency());
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int allowed = CPU_COUNT(&mask);
        if (allowed > 0) {
            cores = cores > 0 ? std::min<long>(cores, allowed) : allowed;
        }
    }
    if (const int32_t quota = cpuQuotaCores(fileText("/proc/self/cgroup"), "/sys/fs/cgroup");
        quota > 0) {
        cores = std::min<long>(cores, quota);
    }
    return static_cast<int32_t>(std::clamp<long>(cores, 1, kMaxThreads));
}

uint64_t addressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return UINT64_MAX;
    }
    // The first field of statm is the mapped size in pages.
    unsigned long long pages = 0;
    // Without a readable size the limit is treated as absent.
    if (std::sscanf(fileText("/proc/self/statm").c_str(), "%llu", &pages) != 1) {
        return UINT64_MAX;
    }
    const uint64_t mapped = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // The comparison comes first because the unsigned difference would wrap to a huge value.
    return mapped >= limit.rlim_cur ? 0 : limit.rlim_cur - mapped;
}

int32_t workersThatFit(int32_t wanted, uint64_t workerBytes, uint64_t bytes) {
    // Raising `wanted` to 1 keeps the clamp's bounds in order. With 8 wanted, 1000 bytes at 300
    // each give 3 workers, and 200 bytes still give 1.
    const uint64_t most = uint64_t(std::max(wanted, 1));
    if (workerBytes == 0) {
        return static_cast<int32_t>(most);
    }
    return static_cast<int32_t>(std::clamp<uint64_t>(bytes / workerBytes, 1, most));
}

}  // namespace rawmill
