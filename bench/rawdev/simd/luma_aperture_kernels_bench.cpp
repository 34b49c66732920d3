// The vector kernels of the luminance output and the aperture stages on 3152-column lines, once per
// CPU target this machine supports and once in their plain form: nanoseconds per pixel. Names end
// in the target, e.g. BM_YMainDarken8/AVX2.

#include <cstdint>
#include <vector>

#include "per_target_bench.h"
#include "stages/bcapc_stage.h"
#include "stages/hapc_stage.h"
#include "stages/rapc_stage.h"
#include "stages/vapc_stage.h"
#include "stages/ymain_stage.h"

namespace rawmill::bench {
namespace {

void ymainAperture(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    // The four detail signals are signed and small, -300 to 300, so both the positive and the
    // negative gain table come into use.
    const auto h0 = randomLine(-300, 300, 1), h1 = randomLine(-300, 300, 2);
    const auto v = randomLine(-300, 300, 3), band = randomLine(-300, 300, 4);
    const auto level = randomLine(0, 1023, 5), toned = randomLine(0, 65535, 6);
    std::vector<uint16_t> positive(kApertureGainEntries), negative(kApertureGainEntries);
    for (int i = 0; i < kApertureGainEntries; ++i) {
        // Gentle ramps by integer division: the positive gain starts at 300 and rises by 1 every 4
        // entries, the negative one starts at 200 and rises by 1 every 8. Entry 16 is thus 304 in
        // one and 202 in the other.
        positive[i] = static_cast<uint16_t>(300 + i / 4);
        negative[i] = static_cast<uint16_t>(200 + i / 8);
    }
    // The order is the two horizontal lines, the vertical one, then the band. All four have the
    // same pointer type, so the compiler would not notice an exchange.
    const ApertureSignals signals{h0.data(), h1.data(), v.data(), band.data()};
    // Output alone: the toned luminance comes in through its own line, so y needs no reset between
    // rounds.
    std::vector<int32_t> y(kWidth);
    for (auto _ : state) {
        (target == 0 ? ymainApertureLineReference : ymainApertureLine)(
            signals, level.data(), toned.data(), positive.data(), negative.data(), false, y.data(),
            kWidth);
        benchmark::DoNotOptimize(y.data());
    }
    perPixel(state);
}

void ymainDarken(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    const auto cr = randomLine(-3000, 3000, 7), cb = randomLine(-3000, 3000, 8);
    const auto luma = randomLine(0, 255, 9);
    std::vector<int16_t> blue(kLumaDarkeningEntries), red(kLumaDarkeningEntries);
    for (int i = 0; i < kLumaDarkeningEntries; ++i) {
        // The tables rise with different slopes, so entry 10 is 130 for blue and 70 for red.
        blue[i] = static_cast<int16_t>(100 + 3 * i);
        red[i] = static_cast<int16_t>(50 + 2 * i);
    }
    std::vector<int32_t> y(kWidth);
    for (auto _ : state) {
        // Darkening changes y in place. Without this copy each round would darken the result of
        // the one before, and the input would no longer be the 0 to 255 luminance drawn above.
        y = luma;
        (target == 0 ? ymainDarkenLineReference : ymainDarkenLine)(
            cr.data(), cb.data(), blue.data(), red.data(), 64, 128, false, y.data(), kWidth);
        benchmark::DoNotOptimize(y.data());
    }
    perPixel(state);
}

void bcapcVertical(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    std::vector<int32_t> rows[7];
    for (int j = 0; j < 7; ++j) {
        // Seeds 10 to 16 give seven different rows; equal rows would feed a vertical filter no
        // detail.
        rows[j] = randomLine(0, 16383, 10 + static_cast<uint32_t>(j));
    }
    // The kernel takes an array of row pointers, so rows need not be adjacent in memory. rows must
    // not be reassigned after this, or the pointers would go stale.
    const int32_t* const h[7] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(),
                                 rows[4].data(), rows[5].data(), rows[6].data()};
    std::vector<int32_t> out(kWidth);
    for (auto _ : state) {
        (target == 0 ? bcapcVerticalLineReference : bcapcVerticalLine)(h, out.data(), kWidth);
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state);
}

void bcapcHorizontal(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    const auto p = randomLine(-3000, 3000, 20);
    // A separate output leaves p unchanged, so all rounds filter the same line.
    std::vector<int32_t> out(kWidth);
    for (auto _ : state) {
        (target == 0 ? bcapcHorizontalLineReference : bcapcHorizontalLine)(p.data(), out.data(),
                                                                           kWidth);
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state);
}

void bcapcThreshold(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    const auto luma = randomLine(0, 65535, 21), detail = randomLine(-3000, 3000, 22);
    std::vector<int16_t> table(kApertureLevelEntries);
    for (int i = 0; i < kApertureLevelEntries; ++i) {
        // Rises by 1 every 16 entries from 40: entry 160 holds 50.
        table[i] = static_cast<int16_t>(40 + i / 16);
    }
    // Fixed limits beside the table, which is looked up by level; both are prepared before the
    // clock starts.
    const ThresholdLimits limits{600, 12, 4};
    std::vector<int32_t> out(kWidth);
    for (auto _ : state) {
        (target == 0 ? bcapcThresholdLineReference : bcapcThresholdLine)(
            luma.data(), detail.data(), table.data(), limits, out.data(), kWidth);
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state);
}

// Seven green rows, as the vertical filters take them.
struct GreenRows {
    // Fills the rows and their pointers together, so an object is ready for the filters once
    // constructed.
    GreenRows() {
        for (int j = 0; j < 7; ++j) {
            rows[j] = randomLine(0, 16383, 30 + static_cast<uint32_t>(j));
            // Taken after the row is assigned, because the assignment replaces the vector's
            // storage and an earlier pointer would be left dangling.
            h[j] = rows[j].data();
        }
    }
    std::vector<int32_t> rows[7];
    // Points into rows of this same object. A copied object would still point into the rows of the
    // original, so use it where it is constructed.
    const int32_t* h[7];
};

// One call yields two outputs, wide and narrow, and both are marked as used below so that neither
// half of the work can be dropped.
void hapcDetail(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    const auto y = randomLine(0, 65535, 40);
    std::vector<int32_t> wide(kWidth), narrow(kWidth);
    for (auto _ : state) {
        (target == 0 ? hapcDetailLineReference : hapcDetailLine)(y.data(), wide.data(),
                                                                 narrow.data(), kWidth);
        benchmark::DoNotOptimize(wide.data());
        benchmark::DoNotOptimize(narrow.data());
    }
    perPixel(state);
}

// The vertical detail of the long form, then its smoothing, as the stage runs them.
void vapcDetail(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    const GreenRows green;
    std::vector<int32_t> detail(kWidth), out(kWidth);
    for (auto _ : state) {
        // Both steps use the same form, plain or vector, so the time never mixes the two. The
        // smoothing reads the detail line that the vertical filter has just written, so the calls
        // cannot change places.
        if (target == 0) {
            vapcVerticalLineReference(green.h, 5, detail.data(), kWidth);
            vapcSmoothLineReference(detail.data(), out.data(), kWidth);
        } else {
            vapcVerticalLine(green.h, 5, detail.data(), kWidth);
            vapcSmoothLine(detail.data(), out.data(), kWidth);
        }
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state);
}

// The band filters of one line as the stage runs them with forms 0 and 2 (vertical 1).
void rapcBand(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    const GreenRows green;
    // scratch serves both vertical passes: the first horizontal filter must have read it before
    // the second vertical filter writes over it.
    std::vector<int32_t> scratch(kWidth), port0(kWidth), port1(kWidth), port2(kWidth);
    // Taken once so that all six calls below follow the same choice.
    const bool plain = target == 0;
    // The path runs from the green rows through scratch to port0, again through scratch to port1,
    // and straight from the rows to port2. The mix comes last because it needs all three ports; it
    // works on port0, which the first horizontal filter writes afresh each round, so no restoring
    // copy is needed.
    for (auto _ : state) {
        (plain ? rapcVerticalLineReference : rapcVerticalLine)(green.h, 2, scratch.data(), kWidth);
        (plain ? rapcHorizontalLineReference : rapcHorizontalLine)(scratch.data(), 0, false,
                                                                   port0.data(), kWidth);
        (plain ? rapcVerticalLineReference : rapcVerticalLine)(green.h, 1, scratch.data(), kWidth);
        (plain ? rapcHorizontalLineReference : rapcHorizontalLine)(scratch.data(), 2, true,
                                                                   port1.data(), kWidth);
        (plain ? rapcCentreLineReference : rapcCentreLine)(green.h, port2.data(), kWidth);
        (plain ? rapcMixLineReference : rapcMixLine)(port1.data(), port2.data(), 3, port0.data(),
                                                     kWidth);
        benchmark::DoNotOptimize(port0.data());
    }
    perPixel(state);
}

// BM_VApcDetail5 and BM_RApcBand each cover several kernels in sequence, so their time per pixel
// is the sum of those steps and not that of a single kernel.
const std::pair<const char*, PerTargetKernel> kKernels[] = {
    {"BM_YMainAperture8", ymainAperture},  {"BM_YMainDarken8", ymainDarken},
    {"BM_BCApcVertical", bcapcVertical},   {"BM_BCApcHorizontal", bcapcHorizontal},
    {"BM_BCApcThreshold", bcapcThreshold}, {"BM_HApcDetail", hapcDetail},
    {"BM_VApcDetail5", vapcDetail},        {"BM_RApcBand", rapcBand}};

// The call fills the benchmark list while the program starts; the constant itself merely gives the
// call a place to run, after kKernels is ready.
const bool kRegistered = registerPerTarget(kKernels);

}  // namespace
}  // namespace rawmill::bench
