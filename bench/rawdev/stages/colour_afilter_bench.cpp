// Per-stage cost of the colour matrix, chroma and colour-system stages and the A-Filter chain,
// on a 3152-sample line, in nanoseconds per pixel.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "pipeline/component.h"
#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "stages/afilter_hokan_lpf_stage.h"
#include "stages/afilter_stage.h"
#include "stages/chroma_suppress_stage.h"
#include "stages/color_system_stage.h"
#include "stages/hor_lpf_stage.h"
#include "stages/hpai_notch_lpf_stage.h"
#include "stages/matrix4x3_stage.h"
#include "stages/ver_lpf2_stage.h"
#include "stages/ver_lpf_stage.h"
#include "support/line_source.h"
#include "support/must_succeed.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

// Times the colour and A-Filter stages one at a time, with random line sources in place of their
// upstream stages. A benchmark rewrites the shared development state, changes single fields where
// its arguments ask for it, builds the feeds and the stage, connects them and calls runStage. That
// order matters: setRealisticState replaces the whole state, so a field set before it would be
// lost. The feeds are declared ahead of the stage they are connected to, so they are destroyed
// after it. runStage does the timing and turns the iteration count into a per-pixel counter.
constexpr int32_t kWidth = 3152;

// Random upstream lines in [lo, hi], seeded per benchmark program and filled once.
testing::LineSource randomFeed(int32_t kind, int32_t ports, int32_t lo, int32_t hi) {
    // The seed 17 is fixed, so repeated runs work on the same samples. Filling the first window
    // only keeps the cost of the random generator out of the timed steps.
    return testing::LineSource(kind, ports, kWidth, testing::uniformRandom(lo, hi, 17),
                               testing::Refill::kFirstWindowOnly);
}

void setRealisticState() {
    DevelopState& s = testState();
    // Starting from an empty state keeps one benchmark's changes, such as medianSelect or
    // interpolationParams[4], from leaking into the next. Fields not assigned below stay zero.
    s = DevelopState{};
    const int16_t matrix[12] = {700, -690, -110, 100, 300, 210, 115, 399, -300, 310, 900, -910};
    std::copy(std::begin(matrix), std::end(matrix), s.colourMatrix);
    s.chromaSuppressParams[0] = s.chromaSuppressParams[1] = 120;
    s.chromaSuppressParams[2] = s.chromaSuppressParams[3] = 128;
    s.chromaSuppressLevels[1] = 2;   // p5
    s.chromaSuppressLevels[2] = 1;   // p6
    s.chromaSuppressLevels[3] = 10;  // p7
    s.chromaSuppressLevels[4] = 100;
    s.chromaSuppressLevels[6] = 800;
    s.chromaSuppressLevels[7] = 8;
    s.chromaSuppressCurve[4] = 2;  // p16
    s.chromaSuppressCurve[5] = 1;
    s.chromaSuppressCurve[6] = 2;
    for (int i = 0; i < 59; ++i) {
        // Gives a sawtooth below 300: index 8 gets 296 and index 9 gets 333 % 300 = 33. The four
        // assignments after the loop must stay there, since the loop would overwrite them; index
        // 38, for instance, would fall from 1000 back to 206.
        s.toneCurve[i] = static_cast<int16_t>((i * 37) % 300);
    }
    s.toneCurve[7] = 100;
    s.toneCurve[38] = 1000;
    s.toneCurve[45] = 1500;
    s.toneCurve[52] = 1800;
    const int16_t levels[7] = {200, 6, 8, 120, 128, 170, 10};
    std::copy(std::begin(levels), std::end(levels), s.colourSystemLevels);
    s.hueMix[0] = 5;
    s.hueMix[1] = -7;
    s.hueMix[2] = 3;
    s.hueMix[3] = 2;
    s.filterParams[11] = 817;
    s.filterParams[12] = 8;
    s.filterParams[13] = 58;
    s.interpolationParams[2] = 3;
    s.interpolationParams[3] = 10;
}

// Primes `stage` and steps it line after line; reports time per pixel.
void runStage(benchmark::State& state, Component& stage) {
    int32_t line = 100;
    if (stage.prime(line) != 0) {
        state.SkipWithError("prime failed");
        return;
    }
    for (auto _ : state) {
        if (stage.step(++line) != 0) {
            // SkipWithError does not leave the loop by itself, so the return is needed. It also
            // keeps a failed run from reporting a counter.
            state.SkipWithError("step failed");
            return;
        }
        benchmark::ClobberMemory();
    }
    // The rate is pixels per second and kInvert turns it into seconds per pixel. With 1000
    // iterations in 3.152 ms, 3,152,000 pixels give 1e-9, which the console prints as 1n.
    state.counters["per_px"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kWidth,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Matrix4x3(benchmark::State& state) {
    setRealisticState();
    // The argument becomes 0 or -1, which has all 16 bits set, and never 1. Both feeds are
    // connected in either case, so the two runs differ only in this field.
    testState().medianSelect = state.range(0) != 0 ? int16_t{-1} : int16_t{0};
    auto hokan = randomFeed(kind::kHokanVHProc, 4, 0, 16383);
    auto median = randomFeed(kind::kMedianCrCb, 2, -8192, 8191);
    Matrix4x3Stage stage(stage_name::kMatrix4x3, kWidth, 2000, testState());
    testing::mustSucceed(stage.connect(&hokan), "connect");
    testing::mustSucceed(stage.connect(&median), "connect");
    runStage(state, stage);
}
BENCHMARK(BM_Matrix4x3)->ArgName("fourPort")->Arg(0)->Arg(1);

void BM_ChromaSuppress(benchmark::State& state) {
    setRealisticState();
    auto matrix = randomFeed(kind::kMatrix4x3, 3, -4000, 4000);
    auto lowPass = randomFeed(kind::kHorLpf, 1, 0, 65535);
    auto hokan = randomFeed(kind::kHokanVHProc, 4, 0, 16383);
    ChromaSuppressStage stage(stage_name::kChromaSuppress, kWidth, 2000, testState());
    // A refused strength skips the benchmark, because a timing taken with another setting would be
    // reported under the same name.
    if (stage.setStrength(-5) != RESULT_OK) {
        state.SkipWithError("strength refused");
        return;
    }
    testing::mustSucceed(stage.connect(&matrix), "connect");
    testing::mustSucceed(stage.connect(&lowPass), "connect");
    testing::mustSucceed(stage.connect(&hokan), "connect");
    runStage(state, stage);
}
BENCHMARK(BM_ChromaSuppress);

void BM_ColorSystem(benchmark::State& state) {
    setRealisticState();
    // The two arguments take different routes: select goes through the shared state, while
    // outputMode is a constructor argument of the stage. The registration below crosses them,
    // giving four runs.
    testState().colourSystemSelect = static_cast<int32_t>(state.range(1));
    auto matrix = randomFeed(kind::kMatrix4x3, 3, 0, 8191);
    auto chroma = randomFeed(kind::kChromaSuppress, 3, -2000, 2000);
    ColorSystemStage stage(stage_name::kColorSystem, kWidth, 2000,
                           static_cast<int32_t>(state.range(0)), testState());
    testing::mustSucceed(stage.connect(&chroma), "connect");
    testing::mustSucceed(stage.connect(&matrix), "connect");
    runStage(state, stage);
}
BENCHMARK(BM_ColorSystem)->ArgNames({"outputMode", "select"})->ArgsProduct({{1, 2}, {0, 1}});

// Serves both vertical filters, which share a constructor shape and a single white-balance input.
// A stage registered here must accept a name, two integers and the state, in that order.
template <typename Stage>
void BM_Vertical(benchmark::State& state) {
    setRealisticState();
    auto balance = randomFeed(kind::kWhiteBalance, 1, 0, 4095);
    Stage stage("v", kWidth, 2000, testState());
    testing::mustSucceed(stage.connect(&balance), "connect");
    runStage(state, stage);
}
BENCHMARK(BM_Vertical<VerLpfStage>);
BENCHMARK(BM_Vertical<VerLpf2Stage>);

void BM_HorLpf(benchmark::State& state) {
    setRealisticState();
    auto vertical = randomFeed(kind::kVerLpf, 1, 0, 16383);
    HorLpfStage stage(stage_name::kHorLpf, static_cast<int32_t>(state.range(0)), kWidth, 2000, 1);
    if (state.range(1) != 0) {
        // Three coefficients fit only the {3, 1} registration. Combining pipeline 1 with 5 or 9
        // taps would hand over fewer values than the stage has taps. The runs with pipeline 0 keep
        // what the constructor set up.
        const int32_t taps[] = {1, 2, 1};
        if (stage.setTaps(taps, 1) != RESULT_OK) {
            state.SkipWithError("taps refused");
            return;
        }
    }
    testing::mustSucceed(stage.connect(&vertical), "connect");
    runStage(state, stage);
}
BENCHMARK(BM_HorLpf)->ArgNames({"taps", "pipeline"})->Args({3, 1})->Args({5, 0})->Args({9, 0});

template <typename Stage>
void BM_Horizontal(benchmark::State& state) {
    setRealisticState();
    auto balance = randomFeed(kind::kWhiteBalance, 1, 0, 4095);
    // The detail filter reads its kernel from the state; the notch filter takes none.
    auto make = [] {
        // The choice has to be made at compile time: if constexpr drops the branch whose
        // constructor Stage lacks, whereas a plain if would have to compile both calls.
        if constexpr (std::is_constructible_v<Stage, const char*, int32_t, int32_t,
                                              const DevelopState&>) {
            return Stage("h", kWidth, 2000, testState());
        } else {
            return Stage("h", kWidth, 2000);
        }
    };
    // The lambda returns a freshly built object, which C++17 constructs directly in this variable,
    // so Stage needs no copy or move constructor.
    Stage stage = make();
    testing::mustSucceed(stage.connect(&balance), "connect");
    runStage(state, stage);
}
BENCHMARK(BM_Horizontal<AFilterHokanLpfStage>);
BENCHMARK(BM_Horizontal<HPaiNotchLpfStage>);

void BM_AFilter(benchmark::State& state) {
    setRealisticState();
    // Written after the reset and before the stage is built. setRealisticState fills only entries
    // 2 and 3 of this array, so the argument is the sole source of entry 4.
    testState().interpolationParams[4] = static_cast<int16_t>(state.range(0));
    auto direction = randomFeed(kind::kVHDiff, 1, -600, 600);
    auto vertical = randomFeed(kind::kVerLpf2, 1, 0, 16383);
    auto smooth = randomFeed(kind::kHorLpf, 1, 0, 65535);
    auto horizontal = randomFeed(kind::kAFilterHokanLpf, 1, 0, 8191);
    auto interpolation = randomFeed(kind::kInterpolation, 9, 0, 16383);
    AFilterStage stage(stage_name::kAFilter, kWidth, 2000, testState());
    // The explicit Component* list lets one loop connect the five inputs through their base class;
    // a new input has to be added here as well as declared above.
    for (Component* c : std::initializer_list<Component*>{&direction, &vertical, &smooth,
                                                          &horizontal, &interpolation}) {
        testing::mustSucceed(stage.connect(c), "connect");
    }
    runStage(state, stage);
}
BENCHMARK(BM_AFilter)->ArgName("undamped")->Arg(0)->Arg(1);

}  // namespace
}  // namespace rawmill
