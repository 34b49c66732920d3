// rawmill develop IN... [-o OUT | --out-dir DIR] [options]: develops each input through the
// library's export with file-backed streams, as a host would, and writes PNG, TIFF, JPEG, PPM or
// the rows exactly as delivered.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "develop_jobs.h"
#include "develop_options.h"
#include "file_checks.h"
#include "interrupt.h"

namespace rawmill_tool {

void developUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: rawmill develop IN... [-o OUT | --out-dir DIR] [--mode "
                 "full|quick|small|thumbnail]\n"
                 "         [--bits 8|16] [--format png|tiff|jpeg|ppm|bin] [--quality 1..100] "
                 "[--no-profile]\n"
                 "         [--params FILE | --params-from PICTURE] [--dump-params FILE]\n"
                 "         [--tone N] [--colour N] [--sharpness N|off] [--hue N] "
                 "[--colour-space N]\n"
                 "         [--median on|off] [--exposure TENTHS] [--processing full|standard]\n"
                 "         [--white-balance as-shot|preset:N|kelvin:K|grey:X,Y|gains:A,B,C,D]\n"
                 "         [-j N] [--threads N] [-q]\n");
}

namespace {

// No output an input, no two outputs on one file; before any work. Each input's own faults are
// that input's failure, found when it is developed.
bool checkFiles(const DevelopRequest& request, std::string& error) {
    std::vector<NamedFile> inputs;
    std::vector<NamedFile> outputs;
    for (const std::string& input : request.inputs) {
        inputs.push_back({input, "input"});
        outputs.push_back({outputPathFor(request, input), "output of " + input});
    }
    if (!request.paramsFile.empty()) {
        inputs.push_back({request.paramsFile, "parameter record"});
    }
    if (!request.paramsFromFile.empty()) {
        inputs.push_back({request.paramsFromFile, "recorded development"});
    }
    if (!request.dumpParamsFile.empty()) {
        outputs.push_back({request.dumpParamsFile, "record dump"});
    }
    return checkDistinctFiles(inputs, outputs, error);
}

// The --out-dir folder itself is made when missing, but not its parents: a mistyped path should
// fail, not grow a tree of folders.
bool makeOutputFolder(const std::string& folder, std::string& error) {
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            return true;
        }
        error = "--out-dir " + folder + " is not a folder";
        return false;
    }
    if (mkdir(folder.c_str(), 0777) == 0) {
        return true;
    }
    error = errno == ENOENT
                ? "cannot make folder " + folder + ": the folder it would be in does not exist"
                : "cannot make folder " + folder + ": " + std::strerror(errno);
    return false;
}

}  // namespace

int runDevelop(int argc, char** argv) {
    DevelopRequest request;
    std::string error;
    if (!parseDevelopArguments(argc, argv, request, error)) {
        std::fprintf(stderr, "rawmill develop: %s\n", error.c_str());
        developUsage(stderr);
        return kExitUsage;
    }
    if (outputFormatFor(request) == PictureFormat::Jpeg && request.bits == 16) {
        std::fprintf(stderr,
                     "rawmill develop: JPEG holds 8-bit samples only; use --bits 8 or "
                     "png or tiff for 16 bits\n");
        return kExitUsage;
    }
    if (!checkFiles(request, error) ||
        (!request.outputDir.empty() && !makeOutputFolder(request.outputDir, error))) {
        std::fprintf(stderr, "rawmill develop: %s\n", error.c_str());
        return kExitFailure;
    }
    catchInterrupt();
    if (request.inputs.size() == 1) {
        const bool showProgress = !request.quiet && isatty(STDERR_FILENO) == 1;
        return developOne(request, request.inputs.front(), showProgress);
    }
    return developBatch(request);
}

}  // namespace rawmill_tool
