// The first pipeline stages on 3152-sample lines with the windows of the assembled graph.
// Each iteration computes one new output line, as a step does; reported per pixel.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "buffers/work_buffer.h"
#include "pipeline/component.h"
#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "stages/hokan_vh_proc_stage.h"
#include "stages/interpolation_stage.h"
#include "stages/median_crcb_stage.h"
#include "stages/source_stream_reader.h"
#include "stages/vhdiff_stage.h"
#include "stages/white_balance_stage.h"
#include "support/line_source.h"
#include "support/must_succeed.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

// Times the early stages on a synthetic scene, mostly one line per iteration. A typical benchmark
// writes the parameters, connects a stage to its feeds and passes it to runStage with a history
// length; runStage sizes the window, primes it and then calls process directly on the newest line.
// Two benchmarks do without runStage: the reference median works on plain arrays, and the reader
// walks a whole plane per iteration. Parameters live in the shared test state, so they are written
// before the stage that receives that state is built.
constexpr int32_t kWidth = 3152;
constexpr int32_t kHeight = 2068;

// A smooth scene with edges and sensor noise, times `scale` plus `offset`, computed line by line
// as a real producer would.
testing::LineSource sceneFeed(int32_t kind, int32_t ports, int32_t scale, int32_t offset) {
    return testing::LineSource(kind, ports, kWidth, testing::scene(scale, offset));
}

// Assigns only the fields listed and does not reset the rest of the shared state. A benchmark that
// changes another field would therefore leave it changed for those that run later.
void setParameters() {
    DevelopState& state = testState();
    state.gainsValid = 1;
    state.whiteBalanceGains[0] = 1900;
    state.whiteBalanceGains[1] = 1024;
    state.whiteBalanceGains[2] = 1024;
    state.whiteBalanceGains[3] = 1500;
    state.interpolationSelect = 1;
    state.interpolationParams[1] = 40;
    state.interpolationParams[5] = 3;
    state.interpolationParams[6] = 10;
    state.interpolationParams[7] = 0;
}

// Primes `stage` with the window the assembled graph gives it, then times one line per iteration.
void runStage(benchmark::State& state, Component& stage, int32_t history) {
    // The history must be requested before prime, because priming fills the window that this call
    // sizes.
    testing::mustSucceed(stage.require(history), "require");
    if (stage.prime(100) != 0) {
        state.SkipWithError("prime failed");
        return;
    }
    for (auto _ : state) {
        // Both ends of the range are the window's top offset, and the range is inclusive, so
        // exactly one line is computed. Calling process instead of step keeps moving the window
        // out of the measurement.
        benchmark::DoNotOptimize(stage.process(stage.windowHigh(), stage.windowHigh()));
        benchmark::ClobberMemory();
    }
    state.counters["ns/pixel"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kWidth,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WhiteBalance(benchmark::State& state) {
    setParameters();
    auto source = sceneFeed(kind::kSourceStreamReader, 1, 1, 0);
    WhiteBalanceStage stage("White Balance", kWidth, kHeight, testState());
    // With argument 0 the && stops early and setExposureShift is never called, so that run times
    // the stage as constructed. Argument 5 applies a shift, and a refusal skips the run.
    if (state.range(0) != 0 &&
        stage.setExposureShift(static_cast<int32_t>(state.range(0))) != RESULT_OK) {
        state.SkipWithError("exposure shift refused");
        return;
    }
    testing::mustSucceed(stage.connect(&source), "connect");
    runStage(state, stage, 22);
}
BENCHMARK(BM_WhiteBalance)->Arg(0)->Arg(5);

void BM_VHDiff(benchmark::State& state) {
    setParameters();
    auto balance = sceneFeed(kind::kWhiteBalance, 1, 1, 0);
    VHDiffStage stage("VHDiff", kWidth, kHeight);
    testing::mustSucceed(stage.connect(&balance), "connect");
    runStage(state, stage, 18);
}
BENCHMARK(BM_VHDiff);

// The white-balanced scene and its VHDiff measure, the inputs of both interpolation stages.
struct MeasuredScene {
    // Declared before vhDiff, which is connected to it by pointer: members are destroyed in
    // reverse order, so the feed outlives its consumer.
    testing::LineSource balance = sceneFeed(kind::kWhiteBalance, 1, 1, 0);
    VHDiffStage vhDiff{"VHDiff", kWidth, kHeight};
    MeasuredScene() {
        // Both users create this struct before their stage, so the parameters are in place by the
        // time the stage's constructor receives the state.
        setParameters();
        testing::mustSucceed(vhDiff.connect(&balance), "connect");
    }
};

void BM_HokanVHProc(benchmark::State& state) {
    MeasuredScene scene;
    HokanVHProcStage stage(" hokan VH Proc ", kWidth, kHeight, testState());
    // The same feed goes to this stage directly and to vhDiff, so the measure and the samples come
    // from one scene.
    testing::mustSucceed(stage.connect(&scene.balance), "connect");
    testing::mustSucceed(stage.connect(&scene.vhDiff), "connect");
    runStage(state, stage, 12);
}
BENCHMARK(BM_HokanVHProc);

void BM_Interpolation(benchmark::State& state) {
    MeasuredScene scene;
    InterpolationStage stage("補間回路", kWidth, kHeight, testState());
    testing::mustSucceed(stage.connect(&scene.vhDiff), "connect");
    testing::mustSucceed(stage.connect(&scene.balance), "connect");
    runStage(state, stage, 14);
}
BENCHMARK(BM_Interpolation);

void BM_MedianCrCb(benchmark::State& state) {
    // Colour differences: small values around 0 at four times the sample scale.
    auto interpolation = sceneFeed(kind::kInterpolation, kInterpolationPlanes, 4, -6000);
    MedianCrCbStage stage("Median CrCb", kWidth, kHeight, 1);
    testing::mustSucceed(stage.connect(&interpolation), "connect");
    runStage(state, stage, 12);
}
BENCHMARK(BM_MedianCrCb);

void BM_Median15Reference(benchmark::State& state) {
    std::mt19937 random(3);
    std::vector<int32_t> lines(3 * kWidth);
    for (int32_t& v : lines) {
        // The cast comes before the subtraction because the generator's result is unsigned and
        // would wrap below zero. Remainders 0 to 1999 become -1000 to 999.
        v = static_cast<int32_t>(random() % 2000) - 1000;
    }
    std::vector<int32_t> out(kWidth);
    for (auto _ : state) {
        median15Reference(lines.data(), lines.data() + kWidth, lines.data() + 2 * kWidth, kWidth,
                          out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns/pixel"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kWidth,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Median15Reference);

// The reader stepped over a whole plane in a memory work buffer, block loads included.
void BM_SourceStreamReaderPlane(benchmark::State& state) {
    // Two bytes per sample: 3152 * 2068 * 2 = 13,036,672, which fits easily in 32 bits.
    const uint32_t bytes = static_cast<uint32_t>(kWidth) * kHeight * 2;
    WorkBuffer* buffer = createMemoryBuffer(bytes, PROGRESS_NONE, nullptr);
    if (buffer == nullptr) {
        state.SkipWithError("no memory buffer");
        return;
    }
    std::mt19937 random(1);
    auto* samples = bufferData(buffer);
    for (uint32_t i = 0; i < bytes; ++i) {
        // Masking both bytes of a sample to 0..15 caps it at 0x0F0F = 3855 in either byte order.
        samples[i] = static_cast<uint8_t>(random() & 0x0F);
    }
    for (auto _ : state) {
        // A new reader per iteration starts again at the top of the plane, so its block loads are
        // repeated and timed. Its construction and require call are timed too.
        SourceStreamReader reader("Source Stream Reader", buffer, kWidth, kHeight, 0, kHeight - 1);
        testing::mustSucceed(reader.require(22), "require");
        benchmark::DoNotOptimize(reader.prime(0));
        for (int32_t line = 1; line < kHeight; ++line) {
            benchmark::DoNotOptimize(reader.step(line));
        }
    }
    state.counters["ns/pixel"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Released only after the loop, since the iterations share the buffer; the last reader has
    // already gone out of scope by then.
    releaseMemoryBuffer(buffer, 1);
}
BENCHMARK(BM_SourceStreamReaderPlane)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rawmill
