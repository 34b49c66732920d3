// The export end to end on a 3152 x 2068 RAW container held in memory, per mode: reading the
// properties, decoding, black subtraction, border fill and the development or reduction.
// RAWMILL_BENCH_CONTAINER=FILE measures FILE's picture instead.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "../../../tools/develop-scene/scene_setup.h"
#include "rawmill/rawmill.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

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

// A source over the container and a destination that only counts what it receives, as a host
// that passes rows straight on would.
struct Streams {
    const std::vector<uint8_t>* in = &container();
    uint32_t position = 0;
    uint64_t received = 0;
    StreamInterface source{};
    StreamInterface destination{};

    Streams() {
        source.context = destination.context = this;
        source.progressMode = destination.progressMode = PROGRESS_NONE;
        source.open = destination.open = [](void* c, uint32_t, int32_t* r) {
            static_cast<Streams*>(c)->position = 0;
            *r = 0;
        };
        source.close = destination.close = [](void*, int32_t* r) { *r = 0; };
        source.read = [](void* c, void* buffer, uint32_t* count, int32_t* r) {
            auto* s = static_cast<Streams*>(c);
            const uint32_t size = uint32_t(s->in->size());
            *count = std::min(*count, size - std::min(s->position, size));
            std::memcpy(buffer, s->in->data() + s->position, *count);
            s->position += *count;
            *r = 0;
        };
        source.seek = [](void* c, uint32_t origin, int32_t offset, int32_t* r) {
            auto* s = static_cast<Streams*>(c);
            const int64_t base = (origin & 0xFFFF) == SEEK_FROM_END  ? int64_t(s->in->size())
                                 : (origin & 0xFFFF) == SEEK_CURRENT ? s->position
                                                                     : 0;
            s->position = uint32_t(std::clamp<int64_t>(base + offset, 0, int64_t(s->in->size())));
            *r = 0;
            return s->position;
        };
        source.tell = [](void* c, int32_t* r) {
            *r = 0;
            return static_cast<Streams*>(c)->position;
        };
        destination.write = [](void* c, const void*, uint32_t* count, int32_t* r) {
            static_cast<Streams*>(c)->received += *count;
            *r = 0;
        };
    }
};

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
        Streams streams;
        const int32_t result = Pixora_DevelopV27(&streams.source, mode, 0, type, nullptr,
                                                 &streams.destination, nullptr, 0);
        if (result != RESULT_OK) {
            state.SkipWithError("development failed");
            return;
        }
        received = streams.received;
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
