// Sensor data decoding, black subtraction and border fill on a plane of the size of the cameras
// in use (3152 x 2068), with the plane in a memory work buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "buffers/work_buffer.h"
#include "input/black_level.h"
#include "input/border_fill.h"
#include "input/decoder.h"
#include "input/plane_geometry.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace {

using namespace rawmill;

// The two sides are uint16_t but multiply as int, so kWidth * kHeight is 6,518,336 samples without
// wrapping.
constexpr uint16_t kWidth = 3152;
constexpr uint16_t kHeight = 2068;

// Colour patches with sensor noise of a few levels: coded much as a real picture.
rawwriter::Mosaic naturalScene() {
    rawwriter::Mosaic m = rawwriter::colourPatches(kWidth, kHeight);
    // The seed is fixed, so the table and tree decoders are timed on the same picture, and one run
    // can be compared with the next.
    std::mt19937 random(17);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (uint16_t& s : m.samples) {
        // The sum is a double and is clamped before the cast, because a value outside the 12-bit
        // range would no longer be a valid sample. A sample of 3 with noise of -5.5 gives -2.5 and
        // is stored as 0; 100 with noise of 2.7 is cut to 102.
        s = static_cast<uint16_t>(std::clamp(s + noise(random), 0.0, 4095.0));
    }
    return m;
}

// Noise over the whole 12-bit range: every difference is large, the worst case for the coder.
rawwriter::Mosaic worstCase() {
    return rawwriter::seededNoise(kWidth, kHeight, 5, {0, 4095});
}

// Holds one coded picture and the buffers to decode it into. It owns both work buffers through raw
// pointers and releases them in its destructor, so keep it as a local and do not copy it: a copy
// would release the same buffers again.
struct Fixture {
    std::vector<uint8_t> file;
    PictureProperties properties{};
    PlaneGeometry geometry{};
    WorkBuffer* source = nullptr;
    WorkBuffer* plane = nullptr;

    // The order matters: the output window has to be in the properties before the container is
    // built from them, and the geometry is taken from those same properties, so the file and the
    // decoder's view of it agree.
    explicit Fixture(const rawwriter::Mosaic& mosaic) {
        properties = rawwriter::defaultProperties(kWidth, kHeight);
        // The margins are taken off twice, once for each side: 3152 - 80 leaves 3072 columns and
        // 2068 - 28 leaves 2040 lines.
        rawwriter::setOutputWindow(properties, 40, 14, kWidth - 80, kHeight - 28);
        file = rawwriter::buildContainer(mosaic, properties);
        geometry = fullPlaneGeometry(properties.geometry);
        source = createMemoryBuffer(static_cast<uint32_t>(file.size()), PROGRESS_NONE, nullptr);
        // The buffer was created with exactly the file's size, so this copy fills it to the end.
        std::memcpy(bufferData(source), file.data(), file.size());
        // Two bytes for each sample of the full plane, borders included: 2 * 3152 * 2068 =
        // 13,036,672 bytes.
        plane = createMemoryBuffer(2u * kWidth * kHeight, PROGRESS_NONE, nullptr);
    }
    // A decoded plane for the steps that follow the decoder.
    bool decoded() { return decodeSensorData(source, geometry, properties, plane) == RESULT_OK; }
    ~Fixture() {
        releaseMemoryBuffer(source, 1);
        releaseMemoryBuffer(plane, 1);
    }
};

// Common body of the four decoder benchmarks. The fixture is built before the loop, so making the
// container is not timed, and each round decodes the same source over the same plane.
void decode(benchmark::State& state, const rawwriter::Mosaic& mosaic, DecodeMethod method) {
    Fixture f(mosaic);
    for (auto _ : state) {
        const int32_t r = decodeSensorData(f.source, f.geometry, f.properties, f.plane, method);
        if (r != 0) {
            state.SkipWithError("decoding failed");
        }
    }
    // Counts the samples of the whole plane, not just those of the output window, so the item rate
    // reads as samples per second.
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
    // Size of the whole container, not of the sensor data alone. It shows how much more the
    // decoder has to read for the noise picture than for the natural one.
    state.counters["coded_bytes"] = static_cast<double>(f.file.size());
}

void BM_DecodeTableNatural(benchmark::State& state) {
    decode(state, naturalScene(), DecodeMethod::Table);
}
void BM_DecodeTreeNatural(benchmark::State& state) {
    decode(state, naturalScene(), DecodeMethod::Tree);
}
void BM_DecodeTableWorstCase(benchmark::State& state) {
    decode(state, worstCase(), DecodeMethod::Table);
}
void BM_DecodeTreeWorstCase(benchmark::State& state) {
    decode(state, worstCase(), DecodeMethod::Tree);
}

// Times both steps together. The plane is decoded once before the loop, so a later round starts
// from what the round before left in it.
void BM_BlackAndBorders(benchmark::State& state) {
    Fixture f(naturalScene());
    if (!f.decoded()) {
        state.SkipWithError("decoding failed");
        return;
    }
    const uint16_t levels[4] = {128, 128, 128, 128};
    for (auto _ : state) {
        // The bitwise | does not short-circuit: both steps run even if one fails, which keeps the
        // timed work the same, and r is 0 only if both returned 0.
        const int32_t r = subtractBlack(f.geometry, f.properties, f.plane, levels) |
                          fillBorders(f.geometry, f.properties, f.plane);
        if (r != 0) {
            state.SkipWithError("black subtraction or border fill failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void BM_SubtractBlack(benchmark::State& state) {
    Fixture f(naturalScene());
    if (!f.decoded()) {
        state.SkipWithError("decoding failed");
        return;
    }
    const uint16_t levels[4] = {0, 0, 0, 0};  // leaves the plane as it is for the next round
    for (auto _ : state) {
        // The result is handed to DoNotOptimize so that the call counts as used; it is not checked
        // here.
        benchmark::DoNotOptimize(subtractBlack(f.geometry, f.properties, f.plane, levels));
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

// Border filling alone, on a plane whose black level has not been subtracted. No fresh decode is
// made between rounds.
void BM_FillBorders(benchmark::State& state) {
    Fixture f(naturalScene());
    if (!f.decoded()) {
        state.SkipWithError("decoding failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(fillBorders(f.geometry, f.properties, f.plane));
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

BENCHMARK(BM_DecodeTableNatural)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTreeNatural)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTableWorstCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTreeWorstCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubtractBlack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillBorders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlackAndBorders)->Unit(benchmark::kMillisecond);

}  // namespace
