// Peak memory of whole developments (full mode, 16-bit) at 1, 2, 4, 15 and 64 threads, for the
// 3152 x 2068 picture and for 8192 x 8192. Each run is a fresh child process that reads the
// container from a file and discards the rows, so its maximum resident size (ru_maxrss) is the
// development's own: the plane, the band workers and the rest. beyond_plane_MB takes the
// process's size before the call and the plane away.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "../../../tools/develop-scene/scene_setup.h"
#include "entry/develop_entry.h"
#include "entry/row_bands.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace rawmill {
namespace {

struct Size {
    uint16_t width, height;
};
constexpr Size kSizes[] = {{3152, 2068}, {8192, 8192}};

// One container file per size, written once into the temporary folder.
const std::string& containerFile(size_t index) {
    static std::map<size_t, std::string> files;
    if (const auto it = files.find(index); it != files.end()) {
        return it->second;
    }
    const Size s = kSizes[index];
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("rawmill-peak-" + std::to_string(getpid()) + "-" +
                               std::to_string(s.width) + "x" + std::to_string(s.height) + ".raw"))
                                 .string();
    rawwriter::writeFile(
        path, rawwriter::buildContainer(rawwriter::colourPatches(s.width, s.height),
                                        scene::developableProperties(s.width, s.height)));
    std::atexit([] {
        for (const auto& [index, path] : files) {
            std::filesystem::remove(path);
        }
    });
    return files.emplace(index, path).first->second;
}

// A source over a file descriptor, read with pread from a position of its own.
struct FileSource {
    int fd;
    uint32_t position = 0;
};

StreamInterface sourceOver(FileSource* file) {
    StreamInterface s{};
    s.context = file;
    s.open = [](void* c, uint32_t, int32_t* r) {
        static_cast<FileSource*>(c)->position = 0;
        *r = 0;
    };
    s.close = [](void*, int32_t* r) { *r = 0; };
    s.read = [](void* c, void* buffer, uint32_t* count, int32_t* r) {
        auto* f = static_cast<FileSource*>(c);
        const ssize_t n = pread(f->fd, buffer, *count, f->position);
        *count = n > 0 ? static_cast<uint32_t>(n) : 0;
        f->position += *count;
        *r = n < 0 ? 0x30000 : 0;
    };
    s.seek = [](void* c, uint32_t origin, int32_t offset, int32_t* r) -> uint32_t {
        auto* f = static_cast<FileSource*>(c);
        const off_t end = lseek(f->fd, 0, SEEK_END);
        const int64_t base = (origin & 0xFFFF) == SEEK_CURRENT    ? f->position
                             : (origin & 0xFFFF) == SEEK_FROM_END ? end
                                                                  : 0;
        f->position = static_cast<uint32_t>(base + offset);
        *r = 0;
        return f->position;
    };
    s.tell = [](void* c, int32_t* r) -> uint32_t {
        *r = 0;
        return static_cast<FileSource*>(c)->position;
    };
    return s;
}

long maxResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// In the child: develops the file, then reports the peak and the size before the call (KiB).
[[noreturn]] void developInChild(const std::string& path, int threads, int reply) {
    FileSource file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    StreamInterface source = sourceOver(&file);
    StreamInterface destination =
        scene::destinationOver(nullptr, [](void*, const void*, uint32_t*, int32_t* r) { *r = 0; });
    const long before = maxResidentKiB();
    const int32_t result = developPicture(&source, DEVELOP_FULL, OUTPUT_RGB16, nullptr,
                                          &destination, nullptr, 0, threads);
    const long figures[3] = {result, before, maxResidentKiB()};
    const bool sent = write(reply, figures, sizeof figures) == sizeof figures;
    _exit(sent ? 0 : 1);
}

void BM_PeakMemory(benchmark::State& state) {
    const size_t index = static_cast<size_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const std::string& path = containerFile(index);
    const double planeMiB = 2.0 * kSizes[index].width * kSizes[index].height / (1024.0 * 1024.0);
    double peakMiB = 0, beyondMiB = 0;
    for (auto _ : state) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeEnds[0]);
            developInChild(path, threads, pipeEnds[1]);
        }
        close(pipeEnds[1]);
        long figures[3] = {-1, 0, 0};
        const bool read_ = read(pipeEnds[0], figures, sizeof figures) == sizeof figures;
        close(pipeEnds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!read_ || figures[0] != 0) {
            state.SkipWithError("development failed");
            break;
        }
        peakMiB = static_cast<double>(figures[2]) / 1024.0;
        beyondMiB = static_cast<double>(figures[2] - figures[1]) / 1024.0 - planeMiB;
    }
    state.counters["peak_MB"] = peakMiB;
    state.counters["beyond_plane_MB"] = beyondMiB;
    state.SetLabel(std::to_string(kSizes[index].width) + "x" +
                   std::to_string(kSizes[index].height));
}

BENCHMARK(BM_PeakMemory)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 15, 64}})
    ->ArgNames({"size", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace rawmill
