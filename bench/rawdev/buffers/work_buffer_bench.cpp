// Throughput of the two work-buffer kinds for a full sensor plane moved line by line, the way
// the decoder writes it and the pipeline's source reader reads it back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "buffers/temporary_name.h"
#include "buffers/work_buffer.h"

namespace rawmill {
namespace {

constexpr uint32_t kWidth = 3152;
constexpr uint32_t kHeight = 2068;
// Two bytes per sample make a line of 6,304 bytes and a plane of 13,036,672 bytes, which fits in
// uint32_t.
constexpr uint32_t kLineBytes = kWidth * 2;

// Works through the WorkBuffer function pointers alone, so both kinds of buffer run exactly the
// same sequence of calls. The caller creates the buffer and releases it afterwards.
void writeAndReadPlane(benchmark::State& state, WorkBuffer* buffer) {
    std::vector<uint8_t> line(kLineBytes, 0x5A);
    int32_t result = 0;
    for (auto _ : state) {
        buffer->open(buffer->context, OPEN_CREATE, &result);
        for (uint32_t y = 0; y < kHeight; ++y) {
            // The count is passed by pointer and the call may change it, so it is set again for
            // each line.
            uint32_t count = kLineBytes;
            buffer->write(buffer->context, line.data(), &count, &result);
        }
        // Writing leaves the position at the end of the plane; without this step the reads would
        // not start at the first line.
        buffer->seek(buffer->context, SEEK_START, 0, &result);
        for (uint32_t y = 0; y < kHeight; ++y) {
            uint32_t count = kLineBytes;
            buffer->read(buffer->context, line.data(), &count, &result);
        }
        buffer->close(buffer->context, &result);
        benchmark::DoNotOptimize(line.data());
    }
    if (result != RESULT_OK) {
        state.SkipWithError("stream failure");
    }
    // The factor 2 counts the plane once written and once read, 26,073,344 bytes per iteration.
    // Its int64_t type keeps the whole product in 64 bits.
    state.SetBytesProcessed(int64_t{2} * state.iterations() * kLineBytes * kHeight);
}

void BM_MemoryBufferPlane(benchmark::State& state) {
    WorkBuffer* buffer = createMemoryBuffer(kLineBytes * kHeight, PROGRESS_NONE, nullptr);
    writeAndReadPlane(state, buffer);
    releaseMemoryBuffer(buffer, 1);
}
BENCHMARK(BM_MemoryBufferPlane)->Unit(benchmark::kMillisecond);

void BM_FileBufferPlane(benchmark::State& state) {
    char name[kTemporaryNameCapacity];
    if (makeTemporaryName("", name) != RESULT_OK) {
        state.SkipWithError("no temporary name");
        return;
    }
    WorkBuffer* buffer = createFileBuffer(name, PROGRESS_NONE, nullptr);
    writeAndReadPlane(state, buffer);
    releaseFileBuffer(buffer, 1);
}
BENCHMARK(BM_FileBufferPlane)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rawmill
