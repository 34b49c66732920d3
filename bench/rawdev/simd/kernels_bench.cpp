// The vector kernels on 3152-column lines, once per CPU target this machine supports and once in
// their plain form: nanoseconds per pixel. Names end in the target, e.g. BM_Median15/AVX2.

#include <cstdint>
#include <vector>

#include "per_target_bench.h"
#include "stages/aperture_tables.h"
#include "stages/median_crcb_stage.h"
#include "stages/rgb_output_stage.h"
#include "stages/ymix_stage.h"

namespace rawmill::bench {
namespace {

void median(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    // Colour differences: small values around 0.
    const std::vector<int32_t> lines = randomLine(-1000, 1000, 3, 3);
    std::vector<int32_t> out(kWidth);
    for (auto _ : state) {
        // Target 0 is the plain form. The test sits inside the loop but has the same outcome each
        // round, so its cost is spread over 3152 pixels.
        if (target == 0) {
            median15Reference(lines.data(), lines.data() + kWidth, lines.data() + 2 * kWidth,
                              kWidth, out.data());
        } else {
            median15(lines.data(), lines.data() + kWidth, lines.data() + 2 * kWidth, kWidth,
                     out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state);
}

void coring(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    const int16_t block[kCoringBlockWords] = {16, 8, 2, 40, 10, 40, 4096, 300};
    std::vector<int16_t> table(kCoringEntries);
    // The table is derived from the block once, before timing; the kernel reads the table and
    // never sees the block.
    buildCoringTable(block, table.data());
    const std::vector<int32_t> detail = randomLine(-3000, 3000, 5);
    // The map gives each pixel its own value beside the detail, so the kernel cannot treat the
    // line as uniform.
    const std::vector<int32_t> map = randomLine(0, 200, 6);
    std::vector<int32_t> out(kWidth);
    for (auto _ : state) {
        if (target == 0) {
            coreLineReference(detail.data(), map.data(), out.data(), kWidth, table.data(), 16, 4);
        } else {
            coreLine(detail.data(), map.data(), out.data(), kWidth, table.data(), 16, 4);
        }
        benchmark::DoNotOptimize(out.data());
    }
    perPixel(state);
}

void rgb8(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    const std::vector<int32_t> luma = randomLine(0, 8191, 7);
    const std::vector<int32_t> cr = randomLine(-3000, 3000, 8);
    const std::vector<int32_t> cb = randomLine(-3000, 3000, 9);
    // Three values come out for each pixel, 9456 for a line; a buffer of kWidth would be overrun.
    std::vector<int32_t> rgb(3 * kWidth);
    for (auto _ : state) {
        (target == 0 ? rgbLine8Reference : rgbLine8)(luma.data(), cr.data(), cb.data(), rgb.data(),
                                                     kWidth);
        benchmark::DoNotOptimize(rgb.data());
    }
    perPixel(state);
}

void tone(benchmark::State& state, int64_t target) {
    const ForcedTarget forced(target);
    // Sparse curve parameters: words 0, 2, 26 and 32 hold 100, 40, 1500 and 1800, and the rest are
    // 0. The position of a word decides its meaning, so the zeros must not be moved.
    const int16_t words[kLumaCurveWords] = {100,  0, 40, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0,
                                            0,    0, 0,  0, 0, 0, 0,    0, 0, 0, 0, 0, 0,
                                            1500, 0, 0,  0, 0, 0, 1800, 0, 0, 0, 0, 0};
    std::vector<uint16_t> curve(kLumaCurveEntries);
    buildLumaCurve(words, false, curve.data());
    LumaMix mix;
    // The three weights add up to 256: 200 + 40 + 16.
    mix.weightLuma = 200, mix.weightRed = 40, mix.weightBlue = 16;
    const std::vector<int32_t> red = randomLine(0, 60000, 10);
    const std::vector<int32_t> blue = randomLine(0, 60000, 11);
    const std::vector<int32_t> luma = randomLine(0, 60000, 12);
    std::vector<int32_t> work(kWidth), level(kWidth);
    for (auto _ : state) {
        // The luminance line is changed in place and must be restored, or the next round would
        // tone an already toned line. level is written by the kernel and needs no reset.
        work = luma;
        (target == 0 ? ymixToneLineReference : ymixToneLine)(
            red.data(), blue.data(), curve.data(), mix, false, work.data(), level.data(), kWidth);
        benchmark::DoNotOptimize(work.data());
    }
    perPixel(state);
}

// The kernels under these names take their plain or vector form from the target they are called
// with, so one row covers all targets.
const std::pair<const char*, PerTargetKernel> kKernels[] = {{"BM_Median15", median},
                                                            {"BM_CoreLine", coring},
                                                            {"BM_RgbLine8", rgb8},
                                                            {"BM_YMixTone8", tone}};

// Runs before main, as part of initialising this constant, and relies on kKernels being declared
// above it.
const bool kRegistered = registerPerTarget(kKernels);

}  // namespace
}  // namespace rawmill::bench
