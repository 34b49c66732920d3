// One development: the library's rows go straight into the picture's encoder, so the tool never
// holds the picture whole.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "commands.h"
#include "develop_jobs.h"
#include "file_checks.h"
#include "file_stream.h"
#include "interrupt.h"
#include "picture_description.h"
#include "rawmill/rawmill.h"
#include "repeat_development.h"
#include "result_text.h"
#include "row_destination.h"

namespace rawmill_tool {

namespace {

// What the library hears while it develops: progress drives the bar, and Ctrl-C stops it.
class ProgressBar final : public DevelopmentWatch {
  public:
    ProgressBar(bool showProgress, std::string label)
        : showProgress_(showProgress), label_(std::move(label)) {}
    // Wipes the bar: the carriage return goes back to the line's start and the escape code clears
    // to its end. A bar that never drew leaves stderr untouched.
    ~ProgressBar() override {
        if (showProgress_ && drawn_) {
            std::fprintf(stderr, "\r\033[K");
        }
    }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool shouldStop() override { return interruptSignal() != 0; }
    // Every report also answers whether to stop, by the same test as shouldStop(), so Ctrl-C is
    // noticed at a progress step too, even when no bar is shown.
    bool report(int32_t percent) override {
        if (showProgress_) {
            draw(percent);
        }
        return shouldStop();
    }

  private:
    void draw(int32_t percent) {
        constexpr int kBarWidth = 30;
        // The clamp keeps both field widths between 0 and kBarWidth. At 50 percent there are 15
        // marks and 15 spaces; at 99 the division rounds 29.7 down to 29, so the bar is full only
        // at 100.
        const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
        std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled,
                     "##############################", kBarWidth - filled, "", percent);
        std::fflush(stderr);
        drawn_ = true;
    }

    bool showProgress_;
    std::string label_;
    bool drawn_ = false;
};

// Loads a raw parameter record. `params` is written only after every check has passed, so a failed
// call leaves the caller's options as they were.
bool readRecord(const std::string& path, DevelopParams& params, std::string& error) {
    if (!checkInputFile(path, error)) {
        return false;
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // One byte more than a record: a file that is too long then fills the extra byte and fails the
    // size test, instead of passing as a record with its tail cut off.
    uint8_t record[sizeof params + 1];
    const size_t size = std::fread(record, 1, sizeof record, in);
    const bool failed = std::ferror(in) != 0;
    // The seek only finds the file's full size for the message below; the record's bytes are
    // already in the buffer.
    std::fseek(in, 0, SEEK_END);
    const long total = std::ftell(in);
    std::fclose(in);
    if (failed) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (size != sizeof params) {
        error = path + ": a parameter record has " + std::to_string(total) + " bytes, not " +
                std::to_string(sizeof params);
        return false;
    }
    std::memcpy(&params, record, sizeof params);
    return true;
}

// Dumps the struct's bytes exactly as they lie in memory, the form readRecord() takes back, so a
// dump fits only a build whose DevelopParams has the same layout.
bool writeRecord(const std::string& path, const DevelopParams& params, std::string& error) {
    return writeWholeFile(path, &params, sizeof params, error);
}

// The text of a failing result: the library's name and explanation, or the file's reason for a
// failure of the source stream (the only file stream a development uses).
std::string failureText(int32_t code, const std::string& input) {
    // FileStream packs errno into the low 16 bits of its failures. A code ending in 2 (ENOENT on
    // Linux) therefore reads as "No such file or directory".
    if ((code & 0x7F000000) == kFileStreamFailure) {
        return "cannot read " + input + ": " + std::strerror(code & 0xFFFF);
    }
    return describeResult(code) + ": " + resultExplanation(code);
}

int interrupted(const std::string& input) {
    std::fprintf(stderr, "rawmill: %s: interrupted\n", input.c_str());
    return kExitInterrupted;
}

int failed(const std::string& input, const std::string& why) {
    std::fprintf(stderr, "rawmill: %s: %s\n", input.c_str(), why.c_str());
    return kExitFailure;
}

}  // namespace

// An explicit format wins over the output name's extension; with neither, the picture is a PNG.
PictureFormat outputFormatFor(const DevelopRequest& request) {
    if (request.formatGiven) {
        return request.format;
    }
    return request.output.empty() ? PictureFormat::Png : formatOfPath(request.output);
}

std::string outputPathFor(const DevelopRequest& request, const std::string& input) {
    if (!request.output.empty()) {
        return request.output;
    }
    std::string stem = baseName(input);
    // Only the last extension goes: "a.b.cr2" becomes "a.b". A dot in first place is part of the
    // name, so ".raw" stays whole instead of leaving an empty stem.
    if (const size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) {
        stem.resize(dot);
    }
    const std::string folder = request.outputDir.empty() ? folderOf(input) : request.outputDir;
    return folder + "/" + stem + "." + extensionOf(outputFormatFor(request));
}

// Develops one input and returns the exit code. Options are settled first, then the input is
// checked, measured and developed; the writer's commit comes last, so a failure before it leaves
// through discard() or an early return.
int developOne(const DevelopRequest& request, const std::string& input, bool showProgress) {
    const std::string output = outputPathFor(request, input);
    std::string error;
    DevelopParams params = request.params;
    uint32_t mode = request.mode;
    int bits = request.bits;
    if (!request.paramsFile.empty() && !readRecord(request.paramsFile, params, error)) {
        std::fprintf(stderr, "rawmill: %s\n", error.c_str());
        return kExitFailure;
    }
    // This comes after the parameter file and receives params, mode and bits by reference.
    // Everything below must therefore use these locals, not the request's own fields.
    if (!request.paramsFromFile.empty() &&
        !repeatRecordedDevelopment(request, params, mode, bits, error)) {
        std::fprintf(stderr, "rawmill: %s\n", error.c_str());
        return kExitFailure;
    }
    // Checked before the library opens the stream, because opening a pipe that has no writer would
    // block.
    if (!checkInputFile(input, error)) {
        std::fprintf(stderr, "rawmill: %s\n", error.c_str());
        return kExitFailure;
    }

    // The picture's header needs its size before the first row arrives.
    FileStream source(input);
    RawmillDevelopOptions options = RAWMILL_DEVELOP_OPTIONS_INIT;
    options.mode = mode;
    // Any depth other than 16 gives an 8-bit picture.
    options.pictureType = bits == 16 ? RAWMILL_OUTPUT_RGB16 : RAWMILL_OUTPUT_RGB8;
    options.threads = request.threads;
    RawmillShape shape{};
    shape.size = sizeof shape;
    // The shape is asked for with the same options as the development itself, so that the header
    // written from it agrees with the rows that follow.
    int32_t result = rawmill_develop_shape(source.stream(), &options, &shape);
    if (result != RESULT_OK) {
        return failed(input, failureText(result, input));
    }
    Development development;
    result =
        readDevelopment(source.stream(), baseName(input), mode, bits, shape, params, development);
    if (result != RESULT_OK) {
        return failed(input, failureText(result, input));
    }
    PictureWriter writer(output, outputFormatFor(request), rowShapeOf(shape), request.jpegQuality);
    if (!writer.begin(error)) {
        return failed(input, error);
    }
    // Described once the library has filled the record in, when the first row arrives.
    recordDevelopmentIn(writer, development, params, request.withProfile);
    std::string refused;
    {
        // The inner block ends the bar's life before any message is printed, so errors start on a
        // cleared line. The destination uses the bar, so the bar is declared first and destroyed
        // last.
        ProgressBar bar(showProgress, baseName(input));
        RowDestination destination(
            [&writer](const uint8_t* row, uint32_t bytes, std::string& why) {
                return writer.addRow(row, bytes, why);
            },
            bar);
        result = rawmill_develop(source.stream(), &options, &params, destination.stream());
        // Copied out here because the destination, which holds the reason, is gone after the
        // block.
        refused = destination.failure();
    }
    // A record that cannot be written fails the run, though the picture is still kept.
    const bool dumpFailed =
        !request.dumpParamsFile.empty() && !writeRecord(request.dumpParamsFile, params, error);
    // The dump is tried whatever the development returned. Its failure is printed at once but
    // affects the exit code only at the end, after the picture has been committed.
    if (dumpFailed) {
        std::fprintf(stderr, "rawmill: %s\n", error.c_str());
    }
    // Tested before the result, so that a development stopped by Ctrl-C is reported as interrupted
    // and not as a library failure. A signal that arrives after the last row also discards the
    // picture.
    if (interruptSignal() != 0) {
        writer.discard();
        return interrupted(input);
    }
    if (result != RESULT_OK) {
        writer.discard();
        // The row destination's own reason comes first, since it says why a row was refused; the
        // library's code is explained only when there is no such reason.
        return failed(input, !refused.empty() ? refused : failureText(result, input));
    }
    if (!writer.commit(error)) {
        return failed(input, error);
    }
    return dumpFailed ? kExitFailure : 0;
}

}  // namespace rawmill_tool
