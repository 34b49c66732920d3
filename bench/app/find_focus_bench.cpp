// Find Focus over many random lenses: where it ends, how many points it measures and how much
// camera time it takes. On the model lens that the tests use (30 frames per second of model time),
// and on the simulated camera in live view at 30 frames per second, measured on its frames (the
// camera runs in real time, so its time is the wall time of the run).
#include "camera/live_focus_rig.h"
#include "camera/qxsdk_library.h"
#include "focus/find_focus.h"

#include <qxsim/qxsim_control.h>

#include "bench_application.h"

#include "support/model_lens_rig.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using sharpline::FigureKind;

// One lens setup, with its values in focus motor steps.
struct SeedLens {
    int32_t best, start, backlash;
};

// The seed's lens: random best position, start position and backlash.
SeedLens lensOf(int seed) {
    // Seeding with the number itself gives both benchmarks the same lens for the same seed. The
    // order of the draws is part of that: swapping two of them changes the lenses and makes
    // earlier figures incomparable.
    std::mt19937 random{uint32_t(seed)};
    SeedLens lens;
    // The best position keeps 50 steps away from either end of the 0 to 1000 range, while the
    // start may lie right at an end.
    lens.best = std::uniform_int_distribution<int>(50, 950)(random);
    lens.start = std::uniform_int_distribution<int>(0, 1000)(random);
    lens.backlash = std::uniform_int_distribution<int>(0, 40)(random);
    return lens;
}

// Takes a copy, since sorting would reorder the caller's list. An even count gives the upper of
// the two middle values: for 40 runs, the 21st smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Sums up one pass over the seeds, so 30 good runs of 40 show as 75 percent. The blur list must
// hold at least one value, because its largest element is read directly.
void reportOver(benchmark::State& state, int within, int seeds, const std::vector<double>& points,
                const std::vector<double>& seconds, const std::vector<double>& blur) {
    state.counters["within_0.5px_%"] = 100.0 * within / seeds;
    state.counters["median_points"] = median(points);
    state.counters["median_camera_s"] = median(seconds);
    state.counters["median_blur_px"] = median(blur);
    state.counters["worst_blur_px"] = *std::max_element(blur.begin(), blur.end());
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
            const SeedLens seedLens = lensOf(seed);
            sharpline::testing::ModelLens lens;
            lens.lens.bestPosition = seedLens.best;
            lens.lens.position = seedLens.start;
            lens.lens.backlash = seedLens.backlash;
            // The last argument depends only on the seed, so it is the same in each run of the
            // benchmark.
            sharpline::testing::ModelLensRig rig(lens, kind, uint32_t(seed) * 7919);
            sharpline::FindFocus finder(rig, kind, {});
            const sharpline::FindFocusResult result = finder.run();
            const bool focused = result.end == sharpline::FindFocusResult::End::Focused;
            // A run counts only when the finder reports focus and the blur really left is at most
            // half a pixel; ending near the best position without reporting focus does not count.
            within += focused && rig.blurNow() <= 0.5;
            points.push_back(result.measurements);
            seconds.push_back(rig.seconds);
            blur.push_back(rig.blurNow());
        }
        reportOver(state, within, kSeeds, points, seconds, blur);
    }
}

// The same seeds on the simulated camera: Star HFR on the star field, Contrast on the lettering.
void findFocusOnTheSimulatedCamera(benchmark::State& state, FigureKind kind) {
    constexpr int kSeeds = 40;
    sharpline::bench::application();
    for (auto _ : state) {
        int within = 0;
        std::vector<double> points, seconds, blur;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            const SeedLens lens = lensOf(seed);
            // Clears what the previous seed left in the simulator before this seed's motor and
            // frame rate are set.
            qxsimReset();
            qxsimSetFocusMotor(lens.start, lens.best, 1000, 0.05, lens.backlash);
            qxsimSetLiveViewRate(30);
            sharpline::QxSdkLibrary sdk;
            QXVersionRecord version{};
            version.size = sizeof(version);
            version.version = 6;
            QXHandle list = 0;
            QXDeviceRecord device{};
            QXHandle source = 0;
            // The calls run in this order and stop at the first failure: the device record must be
            // filled before the source is opened, and the source opened before live view starts.
            if (sdk.StartSDK(&version, 0) != QX_OK || sdk.EnumDeviceReset(1, &list) != QX_OK ||
                sdk.EnumDeviceNext(list, &device) != QX_OK ||
                sdk.EnumDeviceRelease(list) != QX_OK || sdk.OpenSource(&device, &source) != QX_OK ||
                sdk.StartLiveView(source) != QX_OK) {
                // SkipWithError() does not leave the loop by itself, so the return is needed.
                state.SkipWithError("the simulated camera did not start live view");
                return;
            }
            // The rig reaches the camera only through these two callbacks. They hold sdk and
            // source by reference, so both must outlive the finder's run.
            sharpline::LiveFocusRig rig(
                [&](uint32_t after, uint32_t waitMs, std::vector<uint8_t>& bytes,
                    QXLiveFrameInfo& info) {
                    return sdk.GetLiveViewFrame(source, after, waitMs, bytes.data(),
                                                uint32_t(bytes.size()), &info);
                },
                [&](int32_t steps, int32_t* moved) { return sdk.DriveFocus(source, steps, moved); },
                kind,
                kind == FigureKind::StarHfr ? QRectF(0.02, 0.02, 0.46, 0.40)
                                            : QRectF(0.04, 0.89, 0.60, 0.10));
            // Started after the camera is up, so the time covers the focus search and not the
            // start of the SDK.
            QElapsedTimer clock;
            clock.start();
            sharpline::FindFocus finder(rig, kind, {});
            const sharpline::FindFocusResult result = finder.run();
            seconds.push_back(double(clock.elapsed()) / 1000);
            // Read once, before the source is closed, so that the pass count and the blur figures
            // use the same value.
            const double left = qxsimBlurRadiusNow();
            within += result.end == sharpline::FindFocusResult::End::Focused && left <= 0.5;
            points.push_back(result.measurements);
            blur.push_back(left);
            // The source is closed before the SDK is finished, and the next seed starts both
            // afresh.
            sdk.CloseSource(source);
            sdk.FinishSDK();
        }
        reportOver(state, within, kSeeds, points, seconds, blur);
    }
}

}  // namespace

// One iteration already covers 40 focus runs, here in real time. Without the fixed count the
// library would choose the number of repeats itself.
BENCHMARK_CAPTURE(findFocusOnTheSimulatedCamera, star_hfr, FigureKind::StarHfr)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(findFocusOnTheSimulatedCamera, contrast, FigureKind::Contrast)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(findFocusOverSeeds, star_hfr, FigureKind::StarHfr)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(findFocusOverSeeds, contrast, FigureKind::Contrast)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
