// Find Focus over many random lenses: where it ends, how many points it measures and how much
// camera time it takes, on the model lens that the tests use (30 frames per second).
#include "focus/find_focus.h"

#include "support/model_lens_rig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using sharpline::FigureKind;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One run per seed: random best position, start position and backlash.
void findFocusOverSeeds(benchmark::State& state, FigureKind kind) {
    constexpr int kSeeds = 40;
    for (auto _ : state) {
        int within = 0;
        std::vector<double> points;
        std::vector<double> seconds;
        std::vector<double> blur;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            std::mt19937 random(seed);
            sharpline::testing::ModelLens lens;
            lens.lens.bestPosition = std::uniform_int_distribution<int>(50, 950)(random);
            lens.lens.position = std::uniform_int_distribution<int>(0, 1000)(random);
            lens.lens.backlash = std::uniform_int_distribution<int>(0, 40)(random);
            sharpline::testing::ModelLensRig rig(lens, kind, uint32_t(seed) * 7919);
            sharpline::FindFocus finder(rig, kind, {});
            const sharpline::FindFocusResult result = finder.run();
            const bool focused = result.end == sharpline::FindFocusResult::End::Focused;
            within += focused && rig.blurNow() <= 0.5;
            points.push_back(result.measurements);
            seconds.push_back(rig.seconds);
            blur.push_back(rig.blurNow());
        }
        state.counters["within_0.5px_%"] = 100.0 * within / kSeeds;
        state.counters["median_points"] = median(points);
        state.counters["median_camera_s"] = median(seconds);
        state.counters["median_blur_px"] = median(blur);
        state.counters["worst_blur_px"] = *std::max_element(blur.begin(), blur.end());
    }
}

}  // namespace

BENCHMARK_CAPTURE(findFocusOverSeeds, star_hfr, FigureKind::StarHfr)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(findFocusOverSeeds, contrast, FigureKind::Contrast)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
