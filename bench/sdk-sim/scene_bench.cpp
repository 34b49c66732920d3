/*
 * Times the simulated camera's two costs, drawing a scene and writing it as a JPEG, at three
 * picture sizes. Each benchmark takes an index into kSizes as its first argument and reports its
 * throughput in pixels, so runs at different sizes can be compared.
 */
#include "scene/jpeg_file.h"
#include "scene/scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Picture sizes of the simulated camera: large, medium, small.
constexpr int kSizes[][2] = {{3072, 2048}, {2048, 1360}, {1536, 1024}};

// Reported as pixels per second.
void setPixels(benchmark::State& state, int width, int height) {
    // Multiplied in 64 bits: at 3072 x 2048, 342 iterations already pass what a 32-bit int holds.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

void BM_RenderScene(benchmark::State& state) {
    const int width = kSizes[state.range(0)][0];
    const int height = kSizes[state.range(0)][1];
    const double blur = static_cast<double>(state.range(1));
    for (auto _ : state) {
        qxsim::Picture picture = qxsim::renderScene(width, height, blur);
        benchmark::DoNotOptimize(picture.rgb.data());
    }
    setPixels(state, width, height);
}
BENCHMARK(BM_RenderScene)->ArgsProduct({{0, 1, 2}, {0, 14}})->Unit(benchmark::kMillisecond);

void BM_WriteJpeg(benchmark::State& state) {
    const int width = kSizes[state.range(0)][0];
    const int height = kSizes[state.range(0)][1];
    // Rendered once outside the loop, so only the writing is timed.
    const qxsim::Picture picture = qxsim::renderScene(width, height, 4);
    const std::string path = "/tmp/qxsim_bench_" + std::to_string(state.range(0)) + ".jpg";
    for (auto _ : state) {
        benchmark::DoNotOptimize(qxsim::writeJpeg(path, picture, 92));
    }
    std::remove(path.c_str());
    setPixels(state, width, height);
}
BENCHMARK(BM_WriteJpeg)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
