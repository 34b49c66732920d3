#pragma once

#include <string>
#include <vector>

#include "jpeg_encoder.h"
#include "picture_output.h"
#include "rawmill/rawmill.h"

namespace rawmill_tool {

// Everything `rawmill develop` was asked to do.
struct DevelopRequest {
    std::vector<std::string> inputs;
    std::string output;     // -o, one input only
    std::string outputDir;  // --out-dir
    uint32_t mode = DEVELOP_FULL;
    bool modeGiven = false;
    int bits = 8;
    bool bitsGiven = false;
    bool formatGiven = false;
    PictureFormat format = PictureFormat::Png;
    int jpegQuality = kDefaultJpegQuality;
    bool qualityGiven = false;
    bool withProfile = true;     // --no-profile clears it
    std::string paramsFile;      // --params: a raw record that overrides the options
    std::string paramsFromFile;  // --params-from: a developed picture whose development to repeat
    std::string dumpParamsFile;  // --dump-params
    bool quiet = false;
    int jobs = 0;     // 0: one per core
    int threads = 0;  // each development's; 0: all online cores
    bool optionsGiven = false;
    DevelopParams params{};
};

// Parses the arguments after "develop". False with `error` set on bad usage.
bool parseDevelopArguments(int argc, char** argv, DevelopRequest& request, std::string& error);

}  // namespace rawmill_tool
