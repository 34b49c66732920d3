// The whole development of a 3152 x 2068 plane through the 22-component graph, 8- and 16-bit
// output, on one thread and on all cores: wall time per picture, nanoseconds per pixel, and the
// peak of heap memory the run takes beyond the decoded plane.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "../../../tools/develop-scene/scene_setup.h"
#include "entry/row_bands.h"
#include "entry/run_development.h"
#include "pipeline/develop_context.h"
#include "rawwriter/scenes.h"

namespace rawmill {
namespace {

constexpr uint16_t kWidth = 3152;
constexpr uint16_t kHeight = 2068;

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Discards the rows; samples the heap at every row to find the run's peak.
struct Sink {
    size_t baseline = 0;
    size_t peak = 0;
    uint64_t bytes = 0;
};

void sinkWrite(void* context, const void* buffer, uint32_t* count, int32_t* result) {
    auto* sink = static_cast<Sink*>(context);
    benchmark::DoNotOptimize(buffer);
    sink->bytes += *count;
    sink->peak = std::max(sink->peak, heapInUse());
    *result = 0;
}

void developPlane(benchmark::State& state, const rawwriter::Mosaic& mosaic) {
    PictureProperties properties = scene::developableProperties(kWidth, kHeight);
    WorkBuffer* plane = scene::decodedPlane(mosaic);
    const int32_t type = state.range(0) == 16 ? OUTPUT_RGB16 : OUTPUT_RGB8;
    Sink sink;
    StreamInterface destination = scene::destinationOver(&sink, sinkWrite);
    size_t peak = 0;
    const int32_t threads =
        state.range(1) > 0 ? static_cast<int32_t>(state.range(1)) : defaultDevelopmentThreads();
    for (auto _ : state) {
        DevelopParams options = scene::defaultOptions();
        auto context = std::make_unique<DevelopContext>();
        context->threads = threads;
        scene::loadOptions(context->state, options);
        sink.baseline = heapInUse();
        sink.peak = sink.baseline;
        const int32_t result = runDevelopment(*context, plane, scene::optionBlock(options),
                                              &properties, type, &destination);
        if (result != 0) {
            state.SkipWithError("development failed");
            break;
        }
        peak = std::max(peak, sink.peak - sink.baseline);
    }
    releaseMemoryBuffer(plane, 1);
    const double pixels = double{kWidth} * kHeight;
    state.counters["ns_per_pixel"] = benchmark::Counter(
        pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

const rawwriter::Mosaic& patches() {
    static const rawwriter::Mosaic mosaic = rawwriter::colourPatches(kWidth, kHeight);
    return mosaic;
}
const rawwriter::Mosaic& noise() {
    static const rawwriter::Mosaic mosaic = rawwriter::seededNoise(kWidth, kHeight, 11);
    return mosaic;
}

void BM_DevelopPatches(benchmark::State& state) {
    developPlane(state, patches());
}
void BM_DevelopNoise(benchmark::State& state) {
    developPlane(state, noise());
}

// threads 0 means the default, all online cores; wall time, since the workers' time is not the
// calling thread's.
BENCHMARK(BM_DevelopPatches)
    ->ArgsProduct({{8, 16}, {1, 0}})
    ->ArgNames({"bits", "threads"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_DevelopNoise)
    ->ArgsProduct({{8, 16}, {1, 0}})
    ->ArgNames({"bits", "threads"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
}  // namespace rawmill
