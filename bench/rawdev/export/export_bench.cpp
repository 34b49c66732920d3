// The export end to end on a 3152 x 2068 RAW container held in memory, per mode: reading the
// properties, decoding, black subtraction, border fill and the development or reduction.
// RAWMILL_BENCH_CONTAINER=FILE measures FILE's picture instead.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "../../../tools/develop-scene/scene_setup.h"
#include "rawmill/rawmill.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"
#include "support/memory_streams.h"

namespace {

constexpr uint16_t kWidth = 3152;
constexpr uint16_t kHeight = 2068;

// The container named by RAWMILL_BENCH_CONTAINER, so that the library can be timed on the very
// picture a whole-process comparison develops; otherwise a synthetic one of edges and lines.
std::vector<uint8_t> loadContainer() {
    if (const char* path = std::getenv("RAWMILL_BENCH_CONTAINER"); path != nullptr) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
        in.seekg(0);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())) ||
            bytes.empty()) {
            std::fprintf(stderr, "cannot read %s\n", path);
            std::exit(1);
        }
        return bytes;
    }
    return rawwriter::buildContainer(rawwriter::edgesAndLines(kWidth, kHeight),
                                     scene::developableProperties(kWidth, kHeight));
}

const std::vector<uint8_t>& container() {
    static const std::vector<uint8_t> bytes = loadContainer();
    return bytes;
}

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void developMode(benchmark::State& state, uint32_t mode, int32_t type) {
    container();
    const double before = peakResidentMegabytes();
    uint64_t received = 0;
    for (auto _ : state) {
        // Counts only, as a host that passes rows straight on would.
        uint64_t counted = 0;
        rawmill::testing::MemorySource source(container());
        rawmill::testing::SinkDestination destination([&counted](const uint8_t*, uint32_t count) {
            counted += count;
            return int32_t{0};
        });
        const int32_t result =
            Pixora_DevelopV27(source.get(), mode, 0, type, nullptr, destination.get(), nullptr, 0);
        if (result != RESULT_OK) {
            state.SkipWithError("development failed");
            return;
        }
        received = counted;
    }
    state.counters["bytes_out"] = double(received);
    state.counters["ns_per_sensor_px"] =
        benchmark::Counter(double(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
    // Peak resident size of the process so far, and how far this mode pushed it (the first mode
    // measured starts from the container and the program alone).
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
    state.counters["peak_rise_MB"] = peakResidentMegabytes() - before;
}

// Full first, so its peak is measured before any other mode raised it. The band workers' CPU time
// counts with the caller's, and rates are per wall time: what a host waits for.
BENCHMARK_CAPTURE(developMode, full_rgb16, DEVELOP_FULL, OUTPUT_RGB16)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(developMode, full_rgb8, DEVELOP_FULL, OUTPUT_RGB8)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(developMode, quick_rgb8, DEVELOP_QUICK, OUTPUT_RGB8)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(developMode, small, DEVELOP_SMALL, OUTPUT_RGB8)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(developMode, thumbnail, DEVELOP_THUMBNAIL, OUTPUT_RGB8)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
