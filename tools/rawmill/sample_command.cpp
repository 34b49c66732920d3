// rawmill sample OUT [--scene NAME] [--size WxH] [--dng]: a synthetic RAW picture from the RAW
// writer, so the tool can be tried without a camera; --dng writes the same mosaic as a DNG, for
// timing other developers on the same samples.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "atomic_file.h"
#include "commands.h"
#include "rawwriter/dng_writer.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"
#include "scene_setup.h"

namespace rawmill_tool {

namespace {

constexpr const char* kScenes = "patches, ramp, edges, flat, noise";

bool makeScene(const std::string& name, uint16_t w, uint16_t h, rawwriter::Mosaic& mosaic) {
    if (name == "patches") {
        mosaic = rawwriter::colourPatches(w, h);
    } else if (name == "ramp") {
        mosaic = rawwriter::greyRamp(w, h);
    } else if (name == "edges") {
        mosaic = rawwriter::edgesAndLines(w, h);
    } else if (name == "flat") {
        mosaic = rawwriter::flatField(w, h, 1800);
    } else if (name == "noise") {
        mosaic = rawwriter::seededNoise(w, h, 1);
    } else {
        return false;
    }
    return true;
}

bool parseSize(const char* text, uint16_t& w, uint16_t& h) {
    unsigned long width = 0, height = 0;
    char x = 0;
    int used = 0;
    if (std::sscanf(text, "%lu%c%lu%n", &width, &x, &height, &used) != 3 || x != 'x' ||
        text[used] != '\0') {
        return false;
    }
    // The developer needs an even sensor of at least 48 x 48.
    if (width < 48 || height < 48 || width > 8192 || height > 8192 || width % 2 != 0 ||
        height % 2 != 0) {
        return false;
    }
    w = static_cast<uint16_t>(width);
    h = static_cast<uint16_t>(height);
    return true;
}

}  // namespace

void sampleUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: rawmill sample OUT [--scene NAME] [--size WxH] [--dng]\n"
                 "  scenes: %s (default patches); size even, 48..8192 (default 1536x1024)\n",
                 kScenes);
}

int runSample(int argc, char** argv) {
    std::string output, scene = "patches";
    uint16_t width = 1536, height = 1024;
    bool dng = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc) {
            scene = argv[++i];
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (!parseSize(argv[++i], width, height)) {
                std::fprintf(stderr, "rawmill sample: bad size %s\n", argv[i]);
                sampleUsage(stderr);
                return kExitUsage;
            }
        } else if (std::strcmp(argv[i], "--dng") == 0) {
            dng = true;
        } else if (argv[i][0] != '-' && output.empty()) {
            output = argv[i];
        } else {
            sampleUsage(stderr);
            return kExitUsage;
        }
    }
    rawwriter::Mosaic mosaic;
    if (output.empty() || !makeScene(scene, width, height, mosaic)) {
        if (!output.empty()) {
            std::fprintf(stderr, "rawmill sample: unknown scene %s (%s)\n", scene.c_str(), kScenes);
        }
        sampleUsage(stderr);
        return kExitUsage;
    }
    const auto container =
        dng ? rawwriter::buildDng(mosaic)
            : rawwriter::buildContainer(mosaic, scene::developableProperties(width, height));
    // Atomically, so that a full disk keeps the file that was there.
    if (std::string error; !writeWholeFile(output, container.data(), container.size(), error)) {
        std::fprintf(stderr, "rawmill: %s\n", error.c_str());
        return kExitFailure;
    }
    return 0;
}

}  // namespace rawmill_tool
