// The white balance, the VHDiff measure and the two-phase horizontal filters of the demosaic stages
// on 3152-column lines, once per CPU target this machine supports and once in their plain form:
// nanoseconds per pixel. Names end in the target, e.g. BM_SmoothEven/AVX2.

#include <cstdint>
#include <vector>

#include "per_target_bench.h"
#include "stages/two_phase_filters.h"
#include "stages/vhdiff_stage.h"
#include "stages/white_balance_stage.h"

namespace rawmill::bench {
namespace {

// Shared body of the five filters, which differ in the filter value alone. That value is passed on
// to the kernel at run time, so its dispatch on the filter is part of the time.
void twoPhase(benchmark::State& state, int64_t target, TwoPhaseFilter filter) {
    const ForcedTarget forced(target);
    // White-balanced samples.
    const Line in = randomLine(-(1 << 21), 4095, 13);
    // The kernel is given the columns from 2 to kWidth - 2, or 3150. Leaving out two columns at
    // each edge keeps reads of up to two neighbours inside the line.
    Line out(kWidth);
    for (auto _ : state) {
        (target == 0 ? twoPhaseColumnsReference : twoPhaseColumns)(filter, in.data(), 2, kWidth - 2,
                                                                   out.data());
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state);
}

// Binds one filter, as do the four functions that follow, because the table takes functions of
// state and target alone.
void horizontalRed(benchmark::State& state, int64_t target) {
    twoPhase(state, target, TwoPhaseFilter::kHorizontalRed);
}

void verticalFirstBlue(benchmark::State& state, int64_t target) {
    twoPhase(state, target, TwoPhaseFilter::kVerticalFirstBlue);
}

void smoothEven(benchmark::State& state, int64_t target) {
    twoPhase(state, target, TwoPhaseFilter::kSmoothEven);
}

void smoothGreen(benchmark::State& state, int64_t target) {
    twoPhase(state, target, TwoPhaseFilter::kSmoothGreen);
}

void spreadOdd(benchmark::State& state, int64_t target) {
    twoPhase(state, target, TwoPhaseFilter::kSpreadOdd);
}

void whiteBalance(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    // Unlike the other inputs here, these samples are not negative: they stand before white
    // balance, while the other kernels take its output, which may lie far below 0.
    const Line in = randomLine(0, 16383, 14);
    Line table(kExposureTableSize);
    // Made once outside the loop; the timed call just reads it, along with the two gains 1500 and
    // 1900.
    buildExposureTable(5, table.data());
    Line out(kWidth);
    for (auto _ : state) {
        (target == 0 ? whiteBalanceLineReference : whiteBalanceLine)(in.data(), kWidth, 1500, 1900,
                                                                     table.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state);
}

void vhDiff(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    // The last argument asks for five lines in one block, enough for the five rows taken from it
    // below.
    const Line in = randomLine(-(1 << 21), 4095, 15, 5);
    const int32_t* rows[5];
    for (int i = 0; i < 5; ++i) {
        // Rows follow one another without a gap: row 4 starts at element 4 * 3152 = 12,608 and
        // ends with the block at 15,760. The pointers stay valid because the block is const and is
        // not resized.
        rows[i] = in.data() + i * kWidth;
    }
    Line out(kWidth);
    for (auto _ : state) {
        (target == 0 ? vhDiffLineReference : vhDiffLine)(rows, kWidth, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state);
}

// The names carry the filter or measure; the target is added when the rows are registered.
const std::pair<const char*, PerTargetKernel> kKernels[] = {
    {"BM_WhiteBalanceExposed", whiteBalance},
    {"BM_VHDiff", vhDiff},
    {"BM_HorizontalRed", horizontalRed},
    {"BM_VerticalFirstBlue", verticalFirstBlue},
    {"BM_SmoothEven", smoothEven},
    {"BM_SmoothGreen", smoothGreen},
    {"BM_SpreadOdd", spreadOdd}};

// Registration is a side effect of this initialiser and has to come after the table it reads.
const bool kRegistered = registerPerTarget(kKernels);

}  // namespace
}  // namespace rawmill::bench
