// What the vector kernel benchmarks share: random 3152-column lines, the ns/pixel counter, target
// forcing, and registration of each kernel once in plain form and once per CPU target this machine
// supports. Names end in the target, e.g. BM_Median15/AVX2.

#pragma once

#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace rawmill::bench {

constexpr int kWidth = 3152;

using Line = std::vector<int32_t>;

// `lines` lines of uniform values in low..high, one after the other.
inline Line randomLine(int32_t low, int32_t high, uint32_t seed, int lines = 1) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> value(low, high);
    Line out(static_cast<size_t>(lines) * kWidth);
    for (int32_t& v : out) {
        v = value(random);
    }
    return out;
}

inline void perPixel(benchmark::State& state) {
    state.counters["ns/pixel"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kWidth,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Forces `target` for the run (0: the plain form, no forcing needed) and restores the choice.
struct ForcedTarget {
    explicit ForcedTarget(int64_t target) { hwy::SetSupportedTargetsForTest(target); }
    ~ForcedTarget() { hwy::SetSupportedTargetsForTest(0); }
    ForcedTarget(const ForcedTarget&) = delete;
    ForcedTarget& operator=(const ForcedTarget&) = delete;
};

// A kernel benchmark gets target 0 for its plain form, else the target to force.
using PerTargetKernel = void (*)(benchmark::State&, int64_t);

template <size_t N>
bool registerPerTarget(const std::pair<const char*, PerTargetKernel> (&kernels)[N]) {
    for (const auto& [name, kernel] : kernels) {
        benchmark::RegisterBenchmark((std::string(name) + "/plain").c_str(), kernel, 0);
        for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
            benchmark::RegisterBenchmark(
                (std::string(name) + "/" + hwy::TargetName(target)).c_str(), kernel, target);
        }
    }
    return true;
}

}  // namespace rawmill::bench
