// rawmill develop IN... [-o OUT | --out-dir DIR] [options]: develops each input through the
// library's export with file-backed streams, as a host would, and writes PNG, TIFF, PPM or the
// rows exactly as delivered.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "develop_options.h"
#include "file_stream.h"
#include "picture_output.h"
#include "rawmill/rawmill.h"
#include "result_text.h"

namespace rawmill_tool {

namespace {

constexpr int kExitInterrupted = 130;
constexpr int32_t kStopCode = RESULT_STOPPED;

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) {
    interrupted = 1;
}

void catchInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void developUsage() {
    std::fprintf(stderr,
                 "usage: rawmill develop IN... [-o OUT | --out-dir DIR] [--mode "
                 "full|quick|small|thumbnail]\n"
                 "         [--bits 8|16] [--format png|tiff|ppm|bin] [--params FILE] "
                 "[--dump-params FILE]\n"
                 "         [--tone N] [--colour N] [--sharpness N|off] [--hue N] "
                 "[--colour-space N]\n"
                 "         [--median on|off] [--exposure TENTHS] [--processing full|standard]\n"
                 "         [--white-balance as-shot|preset:N|kelvin:K|grey:X,Y|gains:A,B,C,D]\n"
                 "         [-j N] [--threads N] [-q]\n");
}

// The destination handed to the library: rows go to a scratch file beside the output; progress
// drives the bar and answers a stop once Ctrl-C was pressed.
class Destination {
  public:
    Destination(const std::string& rowsPath, bool showProgress, std::string label)
        : file_(rowsPath), showProgress_(showProgress), label_(std::move(label)) {
        stream_.context = this;
        stream_.kind2 = 2;
        stream_.progressMode = PROGRESS_INTERMEDIATE;
        stream_.open = [](void* c, uint32_t mode, int32_t* r) {
            StreamInterface* f = self(c)->file_.stream();
            f->open(f->context, mode, r);
        };
        stream_.close = [](void* c, int32_t* r) {
            StreamInterface* f = self(c)->file_.stream();
            f->close(f->context, r);
        };
        stream_.read = [](void* c, void* buffer, uint32_t* count, int32_t* r) {
            StreamInterface* f = self(c)->file_.stream();
            f->read(f->context, buffer, count, r);
        };
        stream_.write = [](void* c, const void* buffer, uint32_t* count, int32_t* r) {
            Destination* d = self(c);
            d->rowSizes_.push_back(*count);
            StreamInterface* f = d->file_.stream();
            f->write(f->context, buffer, count, r);
        };
        stream_.seek = [](void* c, uint32_t origin, int32_t offset, int32_t* r) {
            StreamInterface* f = self(c)->file_.stream();
            return f->seek(f->context, origin, offset, r);
        };
        stream_.tell = [](void* c, int32_t* r) {
            StreamInterface* f = self(c)->file_.stream();
            return f->tell(f->context, r);
        };
        stream_.progress = [](void* c, int32_t percent, int32_t* r) {
            self(c)->report(percent);
            *r = interrupted ? kStopCode : 0;
        };
    }
    ~Destination() {
        if (showProgress_ && drawn_) {
            std::fprintf(stderr, "\r\033[K");
        }
    }
    StreamInterface* stream() { return &stream_; }
    const std::vector<uint32_t>& rowSizes() const { return rowSizes_; }

  private:
    static Destination* self(void* c) { return static_cast<Destination*>(c); }
    void report(int32_t percent) {
        if (!showProgress_) {
            return;
        }
        constexpr int kBarWidth = 30;
        const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
        std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled,
                     "##############################", kBarWidth - filled, "", percent);
        std::fflush(stderr);
        drawn_ = true;
    }

    FileStream file_;
    StreamInterface stream_{};
    std::vector<uint32_t> rowSizes_;
    bool showProgress_;
    std::string label_;
    bool drawn_ = false;
};

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string outputPathFor(const DevelopRequest& request, const std::string& input,
                          PictureFormat format) {
    if (!request.output.empty()) {
        return request.output;
    }
    std::string stem = baseName(input);
    if (const size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) {
        stem.resize(dot);
    }
    const std::string folder = request.outputDir.empty() ? folderOf(input) : request.outputDir;
    return folder + "/" + stem + "." + extensionOf(format);
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    const bool ok = std::ferror(in) == 0;
    std::fclose(in);
    if (!ok) {
        error = "cannot read " + path + ": " + std::strerror(errno);
    }
    return ok;
}

bool writeRecord(const std::string& path, const DevelopParams& params, std::string& error) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool ok = out != nullptr && std::fwrite(&params, 1, sizeof params, out) == sizeof params;
    if (out == nullptr || std::fclose(out) != 0 || !ok) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The text of a failing result: the library's name and explanation, or the file's reason for a
// failure of one of our own streams.
std::string failureText(int32_t code, const std::string& input, const std::string& rowsPath) {
    if ((code & 0x7F000000) == kFileStreamFailure) {
        const int error = code & 0xFFFF;
        // Only the source is opened for reading; a failing write is the scratch rows file.
        return "cannot access " + input + " or " + rowsPath + ": " + std::strerror(error);
    }
    return rawmill::describeResult(code) + ": " + rawmill::resultExplanation(code);
}

// Develops one input; the exit status of this file.
int developOne(const DevelopRequest& request, const std::string& input, bool showProgress) {
    const PictureFormat format =
        request.formatGiven
            ? request.format
            : (request.output.empty() ? PictureFormat::Png : formatOfPath(request.output));
    const std::string output = outputPathFor(request, input, format);

    DevelopParams params = request.params;
    if (!request.paramsFile.empty()) {
        std::vector<uint8_t> record;
        std::string error;
        if (!readFile(request.paramsFile, record, error)) {
            std::fprintf(stderr, "rawmill: %s\n", error.c_str());
            return kExitFailure;
        }
        if (record.size() != sizeof params) {
            std::fprintf(stderr, "rawmill: %s: a parameter record has %zu bytes, not %zu\n",
                         request.paramsFile.c_str(), record.size(), sizeof params);
            return kExitFailure;
        }
        std::memcpy(&params, record.data(), sizeof params);
    }
    if (std::FILE* probe = std::fopen(input.c_str(), "rb"); probe == nullptr) {
        std::fprintf(stderr, "rawmill: cannot read %s: %s\n", input.c_str(), std::strerror(errno));
        return kExitFailure;
    } else {
        std::fclose(probe);
    }

    std::string rowsPath = output + ".rowsXXXXXX";
    const int fd = mkstemp(rowsPath.data());
    if (fd < 0) {
        std::fprintf(stderr, "rawmill: cannot write %s: %s\n", output.c_str(),
                     std::strerror(errno));
        return kExitFailure;
    }
    close(fd);

    int32_t result = RESULT_OK;
    std::vector<uint32_t> rowSizes;
    {
        FileStream source(input);
        Destination destination(rowsPath, showProgress, baseName(input));
        const int32_t type = request.bits == 16 ? OUTPUT_RGB16 : OUTPUT_RGB8;
        result = Pixora_DevelopV27(source.stream(), request.mode, 0, type, &params,
                                   destination.stream(), nullptr, 0);
        rowSizes = destination.rowSizes();
    }
    std::string error;
    if (!request.dumpParamsFile.empty() && !writeRecord(request.dumpParamsFile, params, error)) {
        std::fprintf(stderr, "rawmill: %s\n", error.c_str());
    }
    if (result != RESULT_OK) {
        std::remove(rowsPath.c_str());
        if (interrupted && result == kStopCode) {
            std::fprintf(stderr, "rawmill: %s: interrupted\n", input.c_str());
            return kExitInterrupted;
        }
        std::fprintf(stderr, "rawmill: %s: %s\n", input.c_str(),
                     failureText(result, input, rowsPath).c_str());
        return kExitFailure;
    }

    DevelopedRows rows;
    const bool read = readFile(rowsPath, rows.bytes, error);
    std::remove(rowsPath.c_str());
    if (!read) {
        std::fprintf(stderr, "rawmill: %s\n", error.c_str());
        return kExitFailure;
    }
    rows.rows = static_cast<uint32_t>(rowSizes.size());
    rows.rowBytes = rowSizes.empty() ? 0 : rowSizes.front();
    // Only the full-size modes deliver 16-bit samples; the small ones are always 8-bit.
    const bool fullSize = request.mode == DEVELOP_FULL || request.mode == DEVELOP_QUICK;
    rows.bytesPerSample = request.bits == 16 && fullSize ? 2 : 1;
    for (uint32_t size : rowSizes) {
        if (size != rows.rowBytes) {
            std::fprintf(stderr, "rawmill: %s: rows of different lengths were delivered\n",
                         input.c_str());
            return kExitFailure;
        }
    }
    if (!writePicture(output, format, rows, error)) {
        std::fprintf(stderr, "rawmill: %s\n", error.c_str());
        return kExitFailure;
    }
    return 0;
}

// One worker process per input, at most `jobs` at a time: the library develops one picture at a
// time per process.
int developBatch(const DevelopRequest& request) {
    int jobs = request.jobs;
    if (jobs <= 0) {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        jobs = cores > 0 ? static_cast<int>(cores) : 1;
    }
    std::map<pid_t, size_t> running;
    std::vector<int> status(request.inputs.size(), kExitFailure);
    size_t next = 0;
    auto reap = [&]() {
        int raw = 0;
        const pid_t pid = waitpid(-1, &raw, 0);
        if (pid < 0) {
            return errno != EINTR;
        }
        const auto it = running.find(pid);
        if (it != running.end()) {
            status[it->second] = WIFEXITED(raw) ? WEXITSTATUS(raw) : kExitFailure;
            running.erase(it);
        }
        return true;
    };
    while (next < request.inputs.size() || !running.empty()) {
        while (next < request.inputs.size() && running.size() < size_t(jobs) && !interrupted) {
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                _exit(developOne(request, request.inputs[next], false));
            }
            if (pid < 0) {
                std::fprintf(stderr, "rawmill: cannot start a worker: %s\n", std::strerror(errno));
                status[next] = kExitFailure;
            } else {
                running[pid] = next;
            }
            ++next;
        }
        if (interrupted && running.empty()) {
            break;
        }
        if (!running.empty() && !reap()) {
            break;
        }
    }
    int worst = 0;
    for (size_t i = 0; i < request.inputs.size(); ++i) {
        const PictureFormat format = request.formatGiven ? request.format : PictureFormat::Png;
        const char* verdict = status[i] == 0                  ? "ok"
                              : status[i] == kExitInterrupted ? "interrupted"
                              : i >= next                     ? "not started"
                                                              : "failed";
        std::printf("%s -> %s: %s\n", request.inputs[i].c_str(),
                    outputPathFor(request, request.inputs[i], format).c_str(), verdict);
        if (status[i] != 0) {
            worst = status[i] == kExitInterrupted || interrupted ? kExitInterrupted : kExitFailure;
        }
    }
    return worst;
}

}  // namespace

int runDevelop(int argc, char** argv) {
    if (argc == 1 && (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0)) {
        developUsage();
        return 0;
    }
    DevelopRequest request;
    std::string error;
    if (!parseDevelopArguments(argc, argv, request, error)) {
        std::fprintf(stderr, "rawmill develop: %s\n", error.c_str());
        developUsage();
        return kExitUsage;
    }
    catchInterrupt();
    if (request.inputs.size() == 1) {
        const bool showProgress = !request.quiet && isatty(STDERR_FILENO) == 1;
        return developOne(request, request.inputs.front(), showProgress);
    }
    return developBatch(request);
}

}  // namespace rawmill_tool
