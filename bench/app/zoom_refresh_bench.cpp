// One magnifier refresh: copy the screen square around the pointer and stretch it over a
// 200-pixel window. Needs an X display (Xvfb).
#include "platform/pointer.h"
#include "platform/screen_grab.h"
#include "view/frmZoomer.h"
#include "view/zoom_geometry.h"
#include "view/zoom_host.h"

#include "bench_application.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using sharpline::bench::application;

// The least a magnifier needs from its host: a fixed zoom factor, no release button and a quick
// release that does nothing.
class Host final : public sharpline::ZoomHost {
  public:
    explicit Host(int factor) : factor_(factor) {}
    int zoomFactor() const override { return factor_; }
    QWidget* releaseButton() const override { return nullptr; }
    void QuickRelease() override {}

  private:
    int factor_;
};

void BM_ZoomRefreshFactor5(benchmark::State& state) {
    application();
    auto pointer = sharpline::makeSystemPointer();
    auto grabber = sharpline::makeScreenGrabber();
    Host host(5);
    sharpline::frmZoomer zoomer(host, *pointer, *grabber);
    zoomer.resize(200, 200);
    zoomer.show();
    // Lets the pending show and resize events run now, so that they do not fall into the first
    // timed refresh.
    QApplication::processEvents();
    // The pointer is placed once and stays put, so each refresh works around the same spot.
    pointer->moveTo({400, 300});
    for (auto _ : state) {
        zoomer.UpdateZoom();
        benchmark::DoNotOptimize(zoomer.sourceSize());
    }
    state.counters["window"] = zoomer.width();
}
BENCHMARK(BM_ZoomRefreshFactor5)->Unit(benchmark::kMicrosecond);

// The two halves on their own: the screen copy and the stretch.
void BM_GrabSquare64(benchmark::State& state) {
    application();
    auto grabber = sharpline::makeScreenGrabber();
    for (auto _ : state) {
        // The square is centred on the point used in the refresh benchmark: 368 + 32 = 400 and 268
        // + 32 = 300.
        benchmark::DoNotOptimize(grabber->grab(QRect(368, 268, 64, 64)));
    }
}
BENCHMARK(BM_GrabSquare64)->Unit(benchmark::kMicrosecond);

void BM_Stretch64To200(benchmark::State& state) {
    QImage source(64, 64, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled to give the stretch defined input.
    source.fill(Qt::gray);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sharpline::stretchNearest(source, 200));
    }
    // Items are output pixels, 200 * 200 = 40,000 per stretch, not the 4,096 source pixels.
    state.SetItemsProcessed(state.iterations() * 200 * 200);
}
BENCHMARK(BM_Stretch64To200)->Unit(benchmark::kMicrosecond);

}  // namespace
