// How many threads a development may use: the cores this process may run on (its CPU affinity
// and its control group's CPU quota), and how many band workers fit the memory it may take.
#pragma once

#include <cstdint>
#include <string>

namespace rawmill {

inline constexpr int32_t kMaxThreads = 64;

// Cores the process may use: the online cores, cut to the affinity mask and to the CPU quota of
// its control group (cgroup v2 cpu.max, v1 cpu.cfs_quota_us / cpu.cfs_period_us), 1..kMaxThreads.
int32_t availableCores();

// Whole cores granted by the CPU quota of the group named in `procCgroup` (the text of
// /proc/self/cgroup), with the control-group file systems under `cgroupRoot`; every ancestor's
// quota counts. 0 when no quota applies.
int32_t cpuQuotaCores(const std::string& procCgroup, const std::string& cgroupRoot);

// Address space the process may still map under RLIMIT_AS; UINT64_MAX without a limit.
uint64_t addressSpaceLeft();

// Workers of `workerBytes` each that fit in `bytes`; at least 1, at most `wanted`.
int32_t workersThatFit(int32_t wanted, uint64_t workerBytes, uint64_t bytes);

}  // namespace rawmill
