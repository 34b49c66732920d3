// What writing a developed picture adds to its development: a 3152 x 2068 development at one
// thread, its rows going straight into each format's encoder as the tool sends them, against
// the same development into a destination that only counts (development_only: the difference
// is the encoder's share); each encoder alone over rows already developed; and the colour
// profile, XMP and EXIF a picture carries, made alone.
// Run it pinned to one core with repetitions and compare medians:
//   taskset -c 1 build/bin/bench_tools_rawmill --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../tools/develop-scene/scene_setup.h"
#include "development_record.h"
#include "jpeg_encoder.h"
#include "picture_output.h"
#include "rawmill/rawmill.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"
#include "support/memory_streams.h"

namespace {

constexpr uint16_t kWidth = 3152;
constexpr uint16_t kHeight = 2068;

const std::vector<uint8_t>& container() {
    static const std::vector<uint8_t> bytes = [] {
        // One thread: the encoder then adds its whole time to the development's.
        setenv("RAWMILL_THREADS", "1", 1);
        return rawwriter::buildContainer(rawwriter::colourPatches(kWidth, kHeight),
                                         scene::developableProperties(kWidth, kHeight));
    }();
    return bytes;
}

rawmill_tool::Development development(int colourSpace) {
    rawmill_tool::Development d;
    d.sourceName = "patches.raw";
    d.width = kWidth;
    d.height = kHeight;
    d.given.optionsValid = 1;
    d.given.colourSpaceSelect = uint16_t(colourSpace);
    d.taken = d.given;
    return d;
}

// One development into `format`; format -1 counts the rows only.
void developInto(benchmark::State& state, int format, int quality) {
    container();
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string path = folder + "/rawmill-encoding-bench." + std::to_string(getpid());
    for (auto _ : state) {
        rawmill_tool::PictureWriter writer(path, rawmill_tool::PictureFormat(std::max(format, 0)),
                                           {kHeight, uint32_t{kWidth} * 3, 1}, quality);
        std::string error;
        if (format >= 0) {
            writer.describeWith(
                [] { return rawmill_tool::describeDevelopment(development(0), true, 0); });
            if (!writer.begin(error)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
        // Each row into the writer, or only counted without one.
        rawmill_tool::PictureWriter* into = format >= 0 ? &writer : nullptr;
        std::string failure;
        rawmill::testing::MemorySource source(container());
        rawmill::testing::SinkDestination destination(
            [into, &failure](const uint8_t* row, uint32_t bytes) {
                return into == nullptr || into->addRow(row, bytes, failure) ? 0 : RESULT_FILE_WRITE;
            });
        DevelopParams params = development(0).given;
        if (Pixora_DevelopV27(source.get(), DEVELOP_FULL, 0, OUTPUT_RGB8, &params,
                              destination.get(), nullptr, 0) != RESULT_OK ||
            (format >= 0 && !writer.commit(error))) {
            state.SkipWithError("development failed");
            return;
        }
    }
    if (format >= 0) {
        std::error_code ignored;
        state.counters["file_MB"] = double(std::filesystem::file_size(path, ignored)) / 1e6;
        std::filesystem::remove(path, ignored);
    }
    state.counters["ns_per_px"] =
        benchmark::Counter(double(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

constexpr int kCountOnly = -1;
BENCHMARK_CAPTURE(developInto, development_only, kCountOnly, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(developInto, bin, int(rawmill_tool::PictureFormat::Bin), 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(developInto, ppm, int(rawmill_tool::PictureFormat::Ppm), 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(developInto, jpeg_q92, int(rawmill_tool::PictureFormat::Jpeg),
                  rawmill_tool::kDefaultJpegQuality)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(developInto, jpeg_q80, int(rawmill_tool::PictureFormat::Jpeg), 80)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(developInto, png, int(rawmill_tool::PictureFormat::Png), 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(developInto, tiff, int(rawmill_tool::PictureFormat::Tiff), 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The rows of one development, kept to be encoded again and again.
const std::vector<uint8_t>& developedRows() {
    static const std::vector<uint8_t> rows = [] {
        std::vector<uint8_t> out;
        rawmill::testing::MemorySource source(container());
        rawmill::testing::SinkDestination destination([&out](const uint8_t* row, uint32_t bytes) {
            out.insert(out.end(), row, row + bytes);
            return int32_t{0};
        });
        DevelopParams params = development(0).given;
        if (Pixora_DevelopV27(source.get(), DEVELOP_FULL, 0, OUTPUT_RGB8, &params,
                              destination.get(), nullptr, 0) != RESULT_OK) {
            out.clear();
        }
        return out;
    }();
    return rows;
}

// The encoder alone, over rows already developed: its own share of the time above.
void encodeRows(benchmark::State& state, rawmill_tool::PictureFormat format, int quality) {
    const std::vector<uint8_t>& rows = developedRows();
    const uint32_t rowBytes = uint32_t{kWidth} * 3;
    if (rows.size() != size_t{rowBytes} * kHeight) {
        state.SkipWithError("development failed");
        return;
    }
    const std::string path = std::filesystem::temp_directory_path().string() +
                             "/rawmill-encoding-bench." + std::to_string(getpid());
    for (auto _ : state) {
        rawmill_tool::PictureWriter writer(path, format, {kHeight, rowBytes, 1}, quality);
        writer.describeWith(
            [] { return rawmill_tool::describeDevelopment(development(0), true, 0); });
        std::string error;
        bool ok = writer.begin(error);
        for (uint32_t y = 0; ok && y < kHeight; ++y) {
            ok = writer.addRow(rows.data() + size_t{y} * rowBytes, rowBytes, error);
        }
        if (!ok || !writer.commit(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    state.counters["ns_per_px"] =
        benchmark::Counter(double(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(encodeRows, bin, rawmill_tool::PictureFormat::Bin, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(encodeRows, jpeg_q92, rawmill_tool::PictureFormat::Jpeg,
                  rawmill_tool::kDefaultJpegQuality)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(encodeRows, jpeg_q80, rawmill_tool::PictureFormat::Jpeg, 80)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(encodeRows, png, rawmill_tool::PictureFormat::Png, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(encodeRows, tiff, rawmill_tool::PictureFormat::Tiff, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The profile, the XMP packet and the EXIF block of one picture, as the tool makes them at the
// first row.
void metadata(benchmark::State& state, int colourSpace, bool profile) {
    const rawmill_tool::Development d = development(colourSpace);
    // The XMP toolkit starts at a process's first picture: that call is what one tool run pays.
    static const double firstCallMicroseconds = [&d, profile] {
        const auto start = std::chrono::steady_clock::now();
        rawmill_tool::describeDevelopment(d, profile, 0);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count();
    }();
    state.counters["first_call_us"] = firstCallMicroseconds;
    size_t bytes = 0;
    for (auto _ : state) {
        const rawmill_tool::PictureMetadata m = rawmill_tool::describeDevelopment(d, profile, 0);
        bytes = m.iccProfile.size() + m.xmp.size() + m.exif.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK_CAPTURE(metadata, srgb, 0, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(metadata, wide, 1, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(metadata, without_profile, 0, false)->Unit(benchmark::kMicrosecond);

}  // namespace
