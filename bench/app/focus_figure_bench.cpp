// The focus figures of a 3072 x 2048 shot from the simulated camera, written as JPEG and decoded
// as the program decodes it, over the default measuring area (the central quarter).
#include "focus/contrast_figure.h"
#include "focus/focus_figures.h"
#include "focus/luma_plane.h"
#include "focus/measuring_area.h"
#include "focus/star_hfr.h"

#include "bench_application.h"
#include "scene/scene.h"

#include <QBuffer>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <map>

namespace {

// The decoded shot at the given blur, made once per blur.
const QImage& shot(int blur) {
    // The map lives until the process ends, and inserting another blur leaves existing std::map
    // nodes where they are, so a reference returned earlier stays valid.
    static std::map<int, QImage> shots;
    auto found = shots.find(blur);
    if (found == shots.end()) {
        sharpline::bench::application();
        const qxsim::Picture picture = qxsim::renderScene(3072, 2048, blur);
        // This QImage wraps the picture's bytes without copying them, so picture must outlive rgb.
        // The stride is given as 3072 * 3 = 9216 bytes because the rows are packed RGB, whereas
        // QImage would otherwise assume rows aligned to 4 bytes.
        const QImage rgb(picture.rgb.data(), picture.width, picture.height, picture.width * 3,
                         QImage::Format_RGB888);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        rgb.save(&buffer, "JPEG", 92);
        buffer.close();
        // Reopening puts the read position back at the first byte; after the save it stood at the
        // end of the JPEG data.
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "JPEG");
        found = shots.emplace(blur, reader.read()).first;
    }
    return found->second;
}

QRect defaultArea(const QImage& picture) {
    return sharpline::MeasuringArea().areaFor(picture.size(), std::nullopt);
}

// Counts pixels as items, so the report gives pixels per second. Call it after the timed loop,
// when iterations() is final; starting the product with that 64-bit count keeps it from
// overflowing int.
void setPixels(benchmark::State& state, const QRect& area) {
    state.SetItemsProcessed(state.iterations() * area.width() * area.height());
}

// Both figures, as the worker computes them for every shot.
void BM_FocusFiguresDefaultArea(benchmark::State& state) {
    // Fetched before the loop, so rendering, encoding and decoding the shot stay out of the
    // measured time.
    const QImage& picture = shot(static_cast<int>(state.range(0)));
    const QRect area = defaultArea(picture);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sharpline::measureFocus(picture, area));
    }
    setPixels(state, area);
}
BENCHMARK(BM_FocusFiguresDefaultArea)->Arg(0)->Arg(5)->Arg(14)->Unit(benchmark::kMillisecond);

void BM_LumaDefaultArea(benchmark::State& state) {
    const QImage& picture = shot(0);
    const QRect area = defaultArea(picture);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sharpline::lumaOf(picture, area));
    }
    setPixels(state, area);
}
BENCHMARK(BM_LumaDefaultArea)->Unit(benchmark::kMillisecond);

void BM_ContrastDefaultArea(benchmark::State& state) {
    const QImage& picture = shot(0);
    const QRect area = defaultArea(picture);
    // The plane is prepared outside the loop, so this times the contrast figure alone;
    // BM_LumaDefaultArea times the luma step.
    const sharpline::LumaPlane plane = sharpline::lumaOf(picture, area);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sharpline::contrastFigure(plane));
    }
    setPixels(state, area);
}
BENCHMARK(BM_ContrastDefaultArea)->Unit(benchmark::kMillisecond);

void BM_StarHfrDefaultArea(benchmark::State& state) {
    const QImage& picture = shot(static_cast<int>(state.range(0)));
    const QRect area = defaultArea(picture);
    const sharpline::LumaPlane plane = sharpline::lumaOf(picture, area);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sharpline::starHalfFluxRadius(plane));
    }
    setPixels(state, area);
}
// Each Arg is a blur passed to shot(), so the star search is timed on a sharp picture and on two
// blurred ones.
BENCHMARK(BM_StarHfrDefaultArea)->Arg(0)->Arg(5)->Arg(14)->Unit(benchmark::kMillisecond);

}  // namespace
