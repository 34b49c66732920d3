// Per-stage cost of the luminance, aperture-correction and RGB output stages on a 3152-sample
// line with the windows they get in the assembled graph, in nanoseconds per pixel.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <memory>
#include <random>
#include <vector>

#include "../../../tools/develop-scene/scene_setup.h"
#include "pipeline/component.h"
#include "pipeline/develop_parameters.h"
#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "stages/bcapc_stage.h"
#include "stages/hapc_stage.h"
#include "stages/rapc_stage.h"
#include "stages/rgb_output_stage.h"
#include "stages/vapc_stage.h"
#include "stages/ymain_stage.h"
#include "stages/ymix_stage.h"
#include "support/line_source.h"
#include "support/must_succeed.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

// Times the luminance, aperture and RGB output stages in isolation on random input. A benchmark
// derives the parameters into the shared test state, builds feeds that carry the kinds of the real
// upstream stages, connects them and lets runStage prime once and step line by line. The output
// stage needs no derived parameters but a picture geometry, so OutputRig prepares it for two
// benchmarks: one steps it, the other repeatedly delivers a row to a sink that discards it.
// reportNsPerPixel converts the timings of both kinds of loop.
constexpr int32_t kWidth = 3152;

// Random upstream lines in [lo, hi], seeded per benchmark program and filled once.
testing::LineSource randomFeed(int32_t kind, int32_t ports, int32_t lo, int32_t hi) {
    // The fixed seed 29 makes runs repeatable, and a single fill leaves random generation out of
    // the timed steps.
    return testing::LineSource(kind, ports, kWidth, testing::uniformRandom(lo, hi, 29),
                               testing::Refill::kFirstWindowOnly);
}

// The parameters of the synthetic camera, as a development derives them.
void deriveRealisticState() {
    // Static, so it is built once and its address, passed to the derivation below, stays valid
    // after this function returns.
    static const PictureProperties properties = scene::developableProperties(kWidth, 64);
    DevelopParams options = scene::defaultOptions();
    static ColourTuning tuning{};
    // One options object serves both this call and the option block below, so a changed option has
    // to be set before this line to reach both.
    scene::loadOptions(testState(), options);
    // Timings of stages without their parameters would mean nothing.
    if (deriveDevelopParameters(testState(), tuning, &properties, scene::optionBlock(options)) !=
        RESULT_OK) {
        // There is no benchmark state here to mark as skipped, so a failed derivation ends the
        // whole program, including benchmarks that have not run yet.
        std::abort();
    }
}

// Time per pixel: an inverted rate of pixels, scaled so that it reads in nanoseconds.
void reportNsPerPixel(benchmark::State& state) {
    // The library multiplies the value by the iterations, divides by the time and inverts the
    // result. At 3.152 microseconds per line that is 3.152e-6 / (3152 * 1e-9) = 1, so the number
    // is already in nanoseconds. An iteration must therefore handle exactly one line of kWidth
    // pixels.
    state.counters["ns_per_pixel"] = benchmark::Counter(
        kWidth * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Primes `stage` once, then steps it one line per iteration.
void runStage(benchmark::State& state, Component& stage) {
    int32_t line = 100;
    if (stage.prime(line) != 0) {
        state.SkipWithError("prime failed");
        return;
    }
    for (auto _ : state) {
        if (stage.step(++line) != 0) {
            state.SkipWithError("step failed");
            return;
        }
    }
    reportNsPerPixel(state);
}

void BM_YMix(benchmark::State& state) {
    deriveRealisticState();
    auto detail = randomFeed(kind::kAFilter, 1, -2000, 2000);
    // The lower bounds here and for the planes, 2048 and 512, keep these samples above zero, while
    // the detail signal swings to both sides of it.
    auto smooth = randomFeed(kind::kHorLpf, 1, 2048, 65535);
    auto planes = randomFeed(kind::kHokanVHProc, 4, 512, 16380);
    YMixStage stage(stage_name::kYMix, kWidth, 2068, 0, static_cast<int32_t>(state.range(0)),
                    testState());
    testing::mustSucceed(stage.connect(&detail), "connect");
    testing::mustSucceed(stage.connect(&smooth), "connect");
    testing::mustSucceed(stage.connect(&planes), "connect");
    runStage(state, stage);
}
BENCHMARK(BM_YMix)->Arg(1)->Arg(2)->ArgName("outputMode");

void BM_YMain(benchmark::State& state) {
    deriveRealisticState();
    auto mix = randomFeed(kind::kYMix, 3, 0, 65528);
    auto colour = randomFeed(kind::kColorSystem, 3, -4096, 4095);
    auto h = randomFeed(kind::kHApc, 2, -600, 600);
    auto r = randomFeed(kind::kRApc, 3, -600, 600);
    auto v = randomFeed(kind::kVApc, 1, -600, 600);
    YMainStage stage(stage_name::kYMain, kWidth, 2068, 0, static_cast<int32_t>(state.range(0)),
                     testState());
    // The five feeds bring 3 + 3 + 2 + 3 + 1 = 12 input lines, so this benchmark reads from far
    // more memory than the aperture ones.
    for (Component* input : std::initializer_list<Component*>{&mix, &colour, &h, &r, &v}) {
        testing::mustSucceed(stage.connect(input), "connect");
    }
    runStage(state, stage);
}
BENCHMARK(BM_YMain)->Arg(1)->Arg(2)->ArgName("outputMode");

void BM_HApc(benchmark::State& state) {
    deriveRealisticState();
    auto mix = randomFeed(kind::kYMix, 3, 0, 65535);
    // A feed of the BCApc kind takes the place of that stage, so its cost is not counted here;
    // BM_BCApc times it separately. The R and V benchmarks use the same range.
    auto levels = randomFeed(kind::kBCApc, 2, 0, 64);
    HApcStage stage(stage_name::kHApc, kWidth, 2068, testState());
    testing::mustSucceed(stage.connect(&mix), "connect");
    testing::mustSucceed(stage.connect(&levels), "connect");
    runStage(state, stage);
}
BENCHMARK(BM_HApc);

void BM_RApc(benchmark::State& state) {
    deriveRealisticState();
    // The V and BC benchmarks draw their green input with the same range and seed, so their
    // timings rest on matching samples.
    auto green = randomFeed(kind::kHPaiNotchLpf, 1, 256, 8190);
    auto levels = randomFeed(kind::kBCApc, 2, 0, 64);
    RApcStage stage(stage_name::kRApc, kWidth, 2068, testState());
    testing::mustSucceed(stage.connect(&green), "connect");
    testing::mustSucceed(stage.connect(&levels), "connect");
    runStage(state, stage);
}
BENCHMARK(BM_RApc);

void BM_VApc(benchmark::State& state) {
    deriveRealisticState();
    auto green = randomFeed(kind::kHPaiNotchLpf, 1, 256, 8190);
    auto levels = randomFeed(kind::kBCApc, 2, 0, 64);
    VApcStage stage(stage_name::kVApc, kWidth, 2068, testState());
    testing::mustSucceed(stage.connect(&green), "connect");
    testing::mustSucceed(stage.connect(&levels), "connect");
    runStage(state, stage);
}
BENCHMARK(BM_VApc);

void BM_BCApc(benchmark::State& state) {
    deriveRealisticState();
    auto green = randomFeed(kind::kHPaiNotchLpf, 1, 256, 8190);
    auto chroma = randomFeed(kind::kChromaSuppress, 3, 0, 65535);
    BCApcStage stage(stage_name::kBCApc, kWidth, 2068, testState());
    testing::mustSucceed(stage.connect(&green), "connect");
    testing::mustSucceed(stage.connect(&chroma), "connect");
    runStage(state, stage);
}
BENCHMARK(BM_BCApc);

// The output stage over random luminance and colour differences, the whole line delivered.
struct OutputRig {
    // The feeds and the geometry come before the stage, which is destroyed first and so never
    // outlives what it was given.
    testing::LineSource colour = randomFeed(kind::kColorSystem, 3, -4096, 4095);
    testing::LineSource luma = randomFeed(kind::kYMain, 1, 0, 8191);
    PictureGeometry geometry{};
    // Held by pointer because the geometry has to be filled in the constructor body before the
    // stage can be built from it.
    std::unique_ptr<RgbOutputStage> stage;

    explicit OutputRig(int32_t sampleWidth) {
        // The last column is an index, so 3151 covers columns 0 to 3151, the full 3152 pixels. The
        // other geometry words stay zero.
        geometry.word[PictureGeometry::kLastColumn] = kWidth - 1;
        stage = std::make_unique<RgbOutputStage>(stage_name::kRgbOutput, kWidth, 2068, sampleWidth,
                                                 geometry);
        testing::mustSucceed(stage->connect(&colour), "connect");
        testing::mustSucceed(stage->connect(&luma), "connect");
    }
};

void BM_RgbOutput(benchmark::State& state) {
    OutputRig rig(static_cast<int32_t>(state.range(0)));
    // Covers computing output lines only; handing them to a stream is left to BM_DeliverRow.
    runStage(state, *rig.stage);
}
BENCHMARK(BM_RgbOutput)->Arg(1)->Arg(2)->ArgName("sampleWidth");

void BM_DeliverRow(benchmark::State& state) {
    OutputRig rig(static_cast<int32_t>(state.range(0)));
    // Priming gives the stage a computed line to deliver. It happens once, outside the timing.
    if (rig.stage->prime(0) != 0) {
        state.SkipWithError("prime failed");
        return;
    }
    StreamInterface sink{};
    // The sink drops the data and reports success through result, so no output device affects the
    // timing. DoNotOptimize on the pointer keeps the call from looking unused to the compiler.
    sink.write = [](void*, const void* buffer, uint32_t*, int32_t* result) {
        benchmark::DoNotOptimize(buffer);
        *result = 0;
    };
    for (auto _ : state) {
        // No step runs between deliveries, so the cost of computing new lines stays out. One row
        // of kWidth pixels per iteration is what reportNsPerPixel assumes.
        benchmark::DoNotOptimize(rig.stage->deliverRow(&sink));
    }
    reportNsPerPixel(state);
}
BENCHMARK(BM_DeliverRow)->Arg(1)->Arg(2)->ArgName("sampleWidth");

}  // namespace
}  // namespace rawmill
