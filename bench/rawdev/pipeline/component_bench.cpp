// Cost of the framework itself: stepping a graph one line on, apart from any stage's pixel work,
// and the once-per-development parameter derivation.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pipeline/component.h"
#include "pipeline/develop_parameters.h"
#include "rawmill/rawmill.h"
#include "rawwriter/default_records.h"
#include "support/must_succeed.h"

namespace rawmill {
namespace {

constexpr int32_t kPlaneWidth = 3152;
constexpr int32_t kPlaneHeight = 2068;

// Does no pixel work beyond touching its newest line: measures recursion, rotation and dispatch.
class Idle : public Component {
  public:
    Idle(int32_t kernelLines, int32_t width) : Component("idle", kernelLines, width, 4, 1) {}
    int32_t process(int32_t first, int32_t last) override {
        // The range includes both ends and holds offsets from the current line: with first = -1
        // and last = 0, the lines currentLine() - 1 and currentLine() are written.
        for (int32_t o = first; o <= last; ++o) {
            // Touches a single element, so the cost of a step does not grow with the width given
            // to the constructor.
            ownLine(0, o)[0] = currentLine() + o;
        }
        return RESULT_OK;
    }
};

// Averages its input's kernel lines into its own: the shape of a real vertical stage.
class ColumnMean : public Component {
  public:
    ColumnMean(int32_t kernelLines, int32_t width) : Component("mean", kernelLines, width, 4, 1) {}
    int32_t process(int32_t first, int32_t last) override {
        // Lines needed on either side of the centre: a span of 3 gives a reach of 1, a span of 1
        // gives 0.
        const int32_t reach = kernelSpan() / 2;
        for (int32_t o = first; o <= last; ++o) {
            int32_t* out = ownLine(0, o);
            // The first stage of a chain has nothing connected, so it makes its own data: a ramp
            // that the mask wraps to 0 after 4095. The stages behind it therefore average values
            // from 0 to 4095, and their sums stay far from overflow.
            if (input(0) == nullptr) {
                for (int32_t x = 0; x < width(); ++x) {
                    out[x] = (currentLine() + o + x) & 4095;
                }
                continue;
            }
            // Room for kernels of up to 7 lines; chain() asks for 3 or 1. A larger kernel needs a
            // larger array.
            const int32_t* in[7] = {};
            // Shifts the offsets to start at 0: with a reach of 1, lines o - 1, o and o + 1 go to
            // in[0], in[1] and in[2]. Looking the lines up here keeps that cost out of the pixel
            // loop.
            for (int32_t d = -reach; d <= reach; ++d) {
                in[d + reach] = inputLine(0, o + d, 0);
            }
            for (int32_t x = 0; x < width(); ++x) {
                int32_t sum = 0;
                for (int32_t k = 0; k < kernelLines(); ++k) {
                    sum += in[k][x];
                }
                // Integer division drops the fraction: 10, 20 and 40 over three lines give 23.
                out[x] = sum / kernelLines();
            }
        }
        return RESULT_OK;
    }
};

// Builds stages joined in a row, each fed by the one before. The links are raw pointers into the
// returned vector's components, so the vector has to live as long as the chain is stepped. The
// components sit on the heap, so growth of the vector does not move them.
template <typename Stage>
std::vector<std::unique_ptr<Component>> chain(int count, int32_t width) {
    std::vector<std::unique_ptr<Component>> stages;
    for (int i = 0; i < count; ++i) {
        // Every third stage, from the first on, gets a 3-line kernel and the others 1 line. Of 22
        // stages, 8 have three lines (0, 3, ... 21) and 14 have one.
        stages.push_back(std::make_unique<Stage>(i % 3 == 0 ? 3 : 1, width));
        if (i > 0) {
            testing::mustSucceed(stages[i]->connect(stages[i - 1].get()), "connect");
        }
    }
    return stages;
}

// Runs a whole plane through a chain per round by stepping its last stage alone; the earlier
// stages are reached through their connections.
template <typename Stage>
void runLines(benchmark::State& state, int count, int32_t width) {
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto stages = chain<Stage>(count, width);
        Component& last = *stages.back();
        if (last.prime(0) != RESULT_OK) {
            state.SkipWithError("prime failed");
            return;
        }
        state.ResumeTiming();
        for (int32_t line = 1; line < kPlaneHeight; ++line) {
            if (last.step(line) != RESULT_OK) {
                state.SkipWithError("step failed");
                return;
            }
        }
        lines += kPlaneHeight - 1;
        state.PauseTiming();
        // Destroys the chain while the clock is stopped; otherwise the vector would free it inside
        // the timed part at the end of the round.
        stages.clear();
        state.ResumeTiming();
    }
    // The two flags together turn a count into elapsed time divided by that count. One round of 22
    // components adds 2067 * 22 = 45,474 line steps to the divisor.
    state.counters["ns_per_line_per_component"] =
        benchmark::Counter(static_cast<double>(lines) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Items are pixels of one plane and are not multiplied by the number of components, so a
    // longer chain shows a lower item rate.
    state.SetItemsProcessed(lines * width);
}

// 22 components, as in a development, with no pixel work.
void BM_StepIdleGraph(benchmark::State& state) {
    runLines<Idle>(state, 22, kPlaneWidth);
}
BENCHMARK(BM_StepIdleGraph)->Unit(benchmark::kMillisecond);

// A chain of small vertical filters over the full plane width: framework plus a light kernel.
void BM_StepColumnMeans(benchmark::State& state) {
    // The argument is the chain length. With 1 the lone stage has no input and just makes its
    // ramp; with 6 five averaging stages follow it, one of them over three lines.
    runLines<ColumnMean>(state, static_cast<int>(state.range(0)), kPlaneWidth);
}
BENCHMARK(BM_StepColumnMeans)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_DeriveDevelopParameters(benchmark::State& state) {
    const PictureProperties properties = rawwriter::defaultProperties(64, 48);
    DevelopState developState{};
    ColourTuning tuning{};
    std::array<uint8_t, kOptionBlockSize> options{};
    for (auto _ : state) {
        // The state is passed as a modifiable object, so the fields are set again each round.
        // Otherwise a round could start from values left by the one before and take another path.
        developState.whiteBalanceMode = 9;
        developState.customTemperature = 4300;
        developState.gainsValid = 0;
        benchmark::DoNotOptimize(
            deriveDevelopParameters(developState, tuning, &properties, options.data()));
    }
}
BENCHMARK(BM_DeriveDevelopParameters);

}  // namespace
}  // namespace rawmill
