// The colour-system steps, the A-Filter detail, the interpolation's blend and difference choice
// and the colour matrix on 3152-column lines, once per CPU target this machine supports and once in
// their plain form: nanoseconds per pixel. Names end in the target, e.g. BM_Tone/AVX2.

#include <cstdint>
#include <vector>

#include "per_target_bench.h"
#include "stages/afilter_stage.h"
#include "stages/color_system_stage.h"
#include "stages/interpolation_stage.h"
#include "stages/matrix4x3_stage.h"

namespace rawmill::bench {
namespace {

// The in-place steps restart from the same input each round; the copy is part of every form's
// time alike.
void colourFilter(benchmark::State& state, int64_t target, bool running) {
    // A scoped object that lives until the function returns, so it must be declared before the
    // timed loop. Target 0 stands for the plain form and selects the Reference function below.
    const ForcedTarget forced(target);
    const Line in = randomLine(-8192, 8191, 1);
    Line out(kWidth);
    for (auto _ : state) {
        (target == 0 ? colourFilterLineReference : colourFilterLine)(in.data(), out.data(), kWidth,
                                                                     running);
        // Keeps the compiler from treating the output as unused and dropping the work that made
        // it.
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state);
}

// The wrappers exist because the table at the end holds functions of state and target alone;
// further choices have to be bound in a function of their own.
void nineTap(benchmark::State& state, int64_t target) {
    colourFilter(state, target, false);
}

void runningFilter(benchmark::State& state, int64_t target) {
    colourFilter(state, target, true);
}

void toRgb(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    // The third argument differs from line to line, so the inputs are not copies of one another,
    // and it is fixed, so each target gets the same data.
    const Line y = randomLine(0, 30000, 2), p1 = randomLine(-8000, 8000, 3),
               p2 = randomLine(-8000, 8000, 4);
    Line r(kWidth), g(kWidth), b(kWidth);
    for (auto _ : state) {
        // The kernel works in place: r, g and b go in as y, p1 and p2 and come out converted.
        // Without these copies the second round would convert the first round's output, with
        // values outside the intended ranges.
        r = y, g = p1, b = p2;
        (target == 0 ? toRgbLineReference : toRgbLine)(r.data(), g.data(), b.data(),
                                                       ColourNoise{12, -5, 30}, kWidth);
        benchmark::DoNotOptimize(b.data());
    }
    perPixel(state);
}

void tone(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    Line table(kToneTableSize);
    ToneCurve curve{};
    // Four points of the curve are set and the rest stay 0 from the braces above.
    curve[7] = 100, curve[38] = 1000, curve[45] = 1500, curve[52] = 1800;
    // Built once before the loop, so the time is that of applying the table and not of making it.
    buildToneTable(curve, table.data());
    // The range reaches below 0, so the kernel's treatment of negative input is part of what is
    // timed.
    const Line in = randomLine(-512, 8191, 5);
    Line v(kWidth);
    for (auto _ : state) {
        v = in;
        (target == 0 ? toneLineReference : toneLine)(v.data(), table.data(), kWidth);
        benchmark::DoNotOptimize(v.data());
    }
    perPixel(state);
}

// Here plainForm is a choice within the kernel and has nothing to do with the plain form meant by
// target 0. Both values of it run as vector code and as reference code, which gives two benchmarks
// for one kernel.
void colourDifference(benchmark::State& state, int64_t target, bool plainForm) {
    const ForcedTarget forced(target);
    const Line r = randomLine(-16384, 16383, 6), g = randomLine(-16384, 16383, 7),
               b = randomLine(-16384, 16383, 8);
    Line cr(kWidth), cb(kWidth);
    for (auto _ : state) {
        // cr enters holding green and cb holding blue, and both are overwritten with the
        // differences. Red is input alone and needs no copy.
        cr = g, cb = b;
        (target == 0 ? toColourDifferenceLineReference : toColourDifferenceLine)(
            r.data(), cr.data(), cb.data(), plainForm, kWidth);
        benchmark::DoNotOptimize(cb.data());
    }
    perPixel(state);
}

void colourDifference16(benchmark::State& state, int64_t target) {
    colourDifference(state, target, true);
}

void colourDifference8(benchmark::State& state, int64_t target) {
    colourDifference(state, target, false);
}

void saturation(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    Line table(kSaturationTableSize);
    // The table depends on the levels alone, so one table serves all rounds and its cost stays out
    // of the time.
    buildSaturationTable(ColourSystemLevels{200, 6, 8, 120, 128, 170, 10}, table.data());
    const Line inCr = randomLine(-4096, 4095, 9), inCb = randomLine(-4096, 4095, 10);
    Line cr(kWidth), cb(kWidth);
    for (auto _ : state) {
        // Restores both planes, since saturation applied to its own output would drift away from
        // the input range round by round.
        cr = inCr, cb = inCb;
        (target == 0 ? saturationLineReference : saturationLine)(cr.data(), cb.data(), table.data(),
                                                                 false, kWidth);
        benchmark::DoNotOptimize(cb.data());
    }
    perPixel(state);
}

void hue(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    const Line inCr = randomLine(-4096, 4095, 11), inCb = randomLine(-4096, 4095, 12);
    Line cr(kWidth), cb(kWidth);
    for (auto _ : state) {
        // The mix writes over both planes, so they are restored before each call.
        cr = inCr, cb = inCb;
        (target == 0 ? hueLineReference : hueLine)(cr.data(), cb.data(), HueMix{10, -20, 5, 7},
                                                   kWidth);
        benchmark::DoNotOptimize(cb.data());
    }
    perPixel(state);
}

void aFilter(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    Line gain(kDirectionGainSize);
    // The builder can refuse its parameters. The return leaves before the timed loop, so no time
    // is reported for a table that was not filled.
    if (buildDirectionGain(3, 10, gain.data()) != RESULT_OK) {
        state.SkipWithError("gain table refused");
        return;
    }
    // Direction is the one signed input; the other four start at 0, and smooth spans 16 bits where
    // vertical, horizontal and green span 14.
    const Line direction = randomLine(-400, 400, 13), vertical = randomLine(0, 16383, 14),
               smooth = randomLine(0, 65535, 15), horizontal = randomLine(0, 16383, 16),
               green = randomLine(0, 16383, 17);
    // Five pointers of one type, filled by position: exchanging two of them would still compile,
    // so keep this order in step with the struct. The lines they point into must outlive the loop.
    const AFilterInputs in{direction.data(), vertical.data(), smooth.data(), horizontal.data(),
                           green.data()};
    // The inputs are read-only and the output is a separate line, so this loop needs no restoring
    // copy.
    Line out(kWidth);
    for (auto _ : state) {
        (target == 0 ? aFilterLineReference : aFilterLine)(in, out.data(), gain.data(), false,
                                                           kWidth);
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state);
}

void adaptiveBlend(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    Line weights(kBlendWeightCount);
    // As with the gain table, refused parameters end the benchmark before anything is timed.
    if (buildBlendWeights(2, 7, weights.data()) != RESULT_OK) {
        state.SkipWithError("weights refused");
        return;
    }
    // The measure is signed around 0 while the colour lines span 16 bits.
    const Line red = randomLine(0, 65535, 18), blue = randomLine(0, 65535, 19),
               green = randomLine(0, 65535, 20), redFirst = randomLine(0, 65535, 21),
               blueFirst = randomLine(0, 65535, 22), measure = randomLine(-400, 400, 23);
    // The weights travel inside the inputs with the lines, so one object describes the whole call
    // apart from the two planes that are changed.
    const AdaptiveBlendInputs in{red.data(),       blue.data(),    green.data(),   redFirst.data(),
                                 blueFirst.data(), measure.data(), weights.data(), 0};
    const Line horizontalRed = randomLine(0, 65535, 24), horizontalBlue = randomLine(0, 65535, 25);
    Line r(kWidth), b(kWidth);
    for (auto _ : state) {
        // The horizontal values are the starting content of r and b, and the kernel writes its
        // result over them. They are therefore set again each round.
        r = horizontalRed, b = horizontalBlue;
        (target == 0 ? adaptiveRedBlueLineReference : adaptiveRedBlueLine)(in, kWidth, r.data(),
                                                                           b.data());
        benchmark::DoNotOptimize(b.data());
    }
    perPixel(state);
}

void differenceChoice(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    const Line red = randomLine(0, 65535, 26), blue = randomLine(0, 65535, 27),
               green = randomLine(0, 65535, 28), measure = randomLine(-400, 400, 29),
               g1 = randomLine(0, 65535, 30), g2 = randomLine(0, 65535, 31);
    Line rMinusG(kWidth), bMinusG(kWidth);
    for (auto _ : state) {
        // The two difference lines are loaded with green-range values, g1 and g2, before the call
        // and hold the kernel's result after it, so they have to be reloaded each round.
        rMinusG = g1, bMinusG = g2;
        (target == 0 ? colourDifferenceLineReference : colourDifferenceLine)(
            red.data(), blue.data(), green.data(), measure.data(), true, 20, kWidth, rMinusG.data(),
            bMinusG.data());
        benchmark::DoNotOptimize(bMinusG.data());
    }
    perPixel(state);
}

// One body for two kernels that share the matrix, the input planes and the outputs. The colour
// differences rMinusG and bMinusG are passed to the median kernel alone; the four-port kernel
// takes its colour from the planes.
void matrix(benchmark::State& state, int64_t target, bool fourPort) {
    const ForcedTarget forced(target);
    const Line red = randomLine(0, 65535, 32), green1 = randomLine(0, 65535, 33),
               green2 = randomLine(0, 65535, 34), blue = randomLine(0, 65535, 35),
               rMinusG = randomLine(-4000, 4000, 36), bMinusG = randomLine(-4000, 4000, 37);
    const ColourPlanes in{red.data(), green1.data(), green2.data(), blue.data()};
    Line luma(kWidth), cr(kWidth), cb(kWidth);
    // Holds pointers to the three output lines. The object is const but the lines behind it are
    // written each round.
    const MatrixOutput out{luma.data(), cr.data(), cb.data()};
    for (auto _ : state) {
        // The choice is the same in all rounds of a run, so it adds one predictable test per
        // 3152-pixel line.
        if (fourPort) {
            (target == 0 ? matrixFourPortLineReference : matrixFourPortLine)(standardMatrix, in,
                                                                             out, kWidth);
        } else {
            (target == 0 ? matrixMedianLineReference : matrixMedianLine)(
                standardMatrix, in, rMinusG.data(), bMinusG.data(), out, kWidth);
        }
        benchmark::DoNotOptimize(luma.data());
    }
    perPixel(state);
}

void matrixMedian(benchmark::State& state, int64_t target) {
    matrix(state, target, false);
}

void matrixFourPort(benchmark::State& state, int64_t target) {
    matrix(state, target, true);
}

// Pairs a name with the function that runs it; registration adds the target to the name. A new
// kernel needs a function taking state and target, and a row here.
const std::pair<const char*, PerTargetKernel> kKernels[] = {
    {"BM_ColourFilterNineTap", nineTap},
    {"BM_ColourFilterRunning", runningFilter},
    {"BM_ToRgb", toRgb},
    {"BM_Tone", tone},
    {"BM_ToColourDifference16", colourDifference16},
    {"BM_ToColourDifference8", colourDifference8},
    {"BM_Saturation8", saturation},
    {"BM_Hue", hue},
    {"BM_AFilterDetail", aFilter},
    {"BM_AdaptiveRedBlue", adaptiveBlend},
    {"BM_ColourDifferenceChoice", differenceChoice},
    {"BM_MatrixMedian", matrixMedian},
    {"BM_MatrixFourPort", matrixFourPort}};

// The value matters less than the call: initialising this constant registers the benchmarks before
// main runs. It must stay below kKernels, since objects of one file are initialised in the order
// they are declared.
const bool kRegistered = registerPerTarget(kKernels);

}  // namespace
}  // namespace rawmill::bench
