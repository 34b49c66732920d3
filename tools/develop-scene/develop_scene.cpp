// develop-scene: develops a synthetic scene of the RAW writer through runDevelopment and writes
// the developed rows as a PNG, to look at the pipeline's pictures.
//
//   develop-scene <flat|ramp|patches|edges|noise> <width> <height> <8|16> <out.png>
//                 [--standard] [--sharpness N] [--linear] [--no-sharpen] [--window L T W H]
//                 [--probe X Y]
//
// --probe prints the value of every port of every component at pixel (X, Y) instead.

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entry/row_bands.h"
#include "entry/run_development.h"
#include "pipeline/develop_context.h"
#include "pipeline/develop_parameters.h"
#include "rawwriter/scenes.h"
#include "scene_setup.h"

namespace {

// The developed rows in order of delivery, each as its own byte copy. runDevelopment fills it
// through captureWrite, and writePng then turns it into the file, with the first row delivered at
// the top.
struct Capture {
    std::vector<std::vector<uint8_t>> rows;
};

// The context must point to a Capture. The bytes are copied, so the pipeline may reuse its buffer
// after the call.
void captureWrite(void* context, const void* buffer, uint32_t* count, int32_t* result) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    static_cast<Capture*>(context)->rows.emplace_back(bytes, bytes + *count);
    *result = 0;
}

// Works out the width from the first row: 600 bytes at 16 bits are 600 / (3 * 2) = 100 pixels. All
// rows must be as long as the first, because libpng reads that many bytes from each.
bool writePng(const char* path, const Capture& capture, int bits) {
    if (capture.rows.empty()) {
        return false;
    }
    const size_t rowBytes = capture.rows[0].size();
    const uint32_t width = static_cast<uint32_t>(rowBytes / (3 * (bits / 8)));
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns nonzero;
    // the structures and the file are released before failure is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, static_cast<uint32_t>(capture.rows.size()), bits,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(rowBytes);
    for (const auto& delivered : capture.rows) {
        // Works on a copy, because the swap below changes the bytes and the capture is const.
        row = delivered;
        if (bits == 16) {
            // PNG keeps 16-bit samples most significant byte first.
            for (size_t i = 0; i + 1 < row.size(); i += 2) {
                // A sample held as the bytes 34 12 is written as 12 34.
                std::swap(row[i], row[i + 1]);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only on closing, so a failure here counts as a failed
    // write.
    return std::fclose(file) == 0;
}

// A name that matches none of the others, "noise" included, ends at the seeded noise, so a
// misspelt scene is not reported.
rawwriter::Mosaic makeScene(const std::string& name, uint16_t width, uint16_t height) {
    if (name == "flat") {
        return rawwriter::flatField(width, height, 1800);
    }
    if (name == "ramp") {
        return rawwriter::greyRamp(width, height);
    }
    if (name == "patches") {
        return rawwriter::colourPatches(width, height);
    }
    if (name == "edges") {
        return rawwriter::edgesAndLines(width, height);
    }
    return rawwriter::seededNoise(width, height, 7);
}

// Primes the graph at line y and prints every port of every component at column x.
int probe(rawmill::DevelopContext& context, rawmill::WorkBuffer* plane,
          const rawmill::PictureProperties& properties, DevelopParams& options, int bits, int x,
          int y) {
    // The probe does not go through runDevelopment, so it has to derive the parameters itself, and
    // before the graph is built, since the graph is given the state filled here.
    if (const int32_t result = rawmill::deriveDevelopParameters(
            context.state, context.tuning, &properties, scene::optionBlock(options));
        result != 0) {
        std::fprintf(stderr, "derivation failed with result %d\n", result);
        return 1;
    }
    // The third argument is 2 for 16-bit output and 1 for 8-bit.
    rawmill::DevelopmentGraph graph(plane, properties.geometry, bits == 16 ? 2 : 1, context.state);
    if (const int32_t connected = graph.connectAll(); connected != RESULT_OK) {
        std::fprintf(stderr, "connecting the graph failed with result %d\n", connected);
        return 1;
    }
    // A failing result is printed but does not stop the listing, so the lines can still be
    // inspected; it only turns the exit status into 1.
    const int32_t result = graph.output.prime(y);
    std::printf("prime(%d) = %d\n", y, result);
    for (rawmill::Component* c : graph.components()) {
        std::printf("%-34s", c->name());
        for (int port = 0; port < c->outputCount(); ++port) {
            const int32_t* line = c->outputLine(0, port);
            // The output component keeps red, green and blue interleaved, so column 10 starts at
            // entry 30 and the next two entries are printed as well. Other components have one
            // value per column on each port.
            const int column = c == &graph.output ? 3 * x : x;
            if (line != nullptr) {
                std::printf(" %d", line[column]);
                if (c == &graph.output) {
                    std::printf(" %d %d", line[column + 1], line[column + 2]);
                }
            }
        }
        std::printf("\n");
    }
    return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The program name and five positional arguments make six. Wrong usage exits with 2, later
    // failures with 1.
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: %s <flat|ramp|patches|edges|noise> <width> <height> <8|16> <out.png>"
                     " [--standard] [--sharpness N] [--linear] [--no-sharpen]"
                     " [--window L T W H]\n",
                     argv[0]);
        return 2;
    }
    const std::string sceneName = argv[1];
    const auto width = static_cast<uint16_t>(std::atoi(argv[2]));
    const auto height = static_cast<uint16_t>(std::atoi(argv[3]));
    // Any depth other than 16 falls back to 8, so the rest of the program sees only these two.
    const int bits = std::atoi(argv[4]) == 16 ? 16 : 8;
    DevelopParams options = scene::defaultOptions();
    scene::Look look;
    int window[4] = {0, 0, width, height};
    // A negative X means that no probe was asked for.
    int probeAt[2] = {-1, -1};
    // Options begin after the positional arguments. One that is unknown, or lacks its values,
    // matches no branch and is passed over without a message.
    for (int i = 6; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--standard") {
            options.processingMode = 1;
        } else if (arg == "--sharpness" && i + 1 < argc) {
            // A negative level keeps its 16 bits: -2 is stored as 65534.
            options.sharpnessLevel = static_cast<uint16_t>(std::atoi(argv[++i]));
        } else if (arg == "--linear") {
            look.displayCurve = false;
        } else if (arg == "--no-sharpen") {
            look.sharpen = false;
        } else if (arg == "--probe" && i + 2 < argc) {
            probeAt[0] = std::atoi(argv[++i]);
            probeAt[1] = std::atoi(argv[++i]);
        } else if (arg == "--window" && i + 4 < argc) {
            // Takes four values in the order left, top, width, height; without the option the
            // window stays the whole picture.
            for (int& w : window) {
                w = std::atoi(argv[++i]);
            }
        }
    }

    rawmill::PictureProperties properties = scene::developableProperties(width, height, look);
    rawwriter::setOutputWindow(properties, static_cast<uint16_t>(window[0]),
                               static_cast<uint16_t>(window[1]), static_cast<uint16_t>(window[2]),
                               static_cast<uint16_t>(window[3]));
    // The plane is made directly from the scene with black already subtracted, so no container is
    // written or decoded here.
    rawmill::WorkBuffer* plane = scene::decodedPlane(makeScene(sceneName, width, height));
    if (plane == nullptr) {
        std::fprintf(stderr, "out of memory\n");
        return 1;
    }
    auto context = std::make_unique<rawmill::DevelopContext>();
    context->threads = rawmill::defaultDevelopmentThreads();
    // The options are loaded into the state here and their block is passed again to the probe or
    // the development, so both must come from the same record.
    scene::loadOptions(context->state, options);
    if (probeAt[0] >= 0) {
        const int status =
            probe(*context, plane, properties, options, bits, probeAt[0], probeAt[1]);
        rawmill::releaseMemoryBuffer(plane, 1);
        return status;
    }
    Capture capture;
    StreamInterface destination = scene::destinationOver(&capture, captureWrite);
    const int32_t result =
        rawmill::runDevelopment(*context, plane, scene::optionBlock(options), &properties,
                                bits == 16 ? OUTPUT_RGB16 : OUTPUT_RGB8, &destination);
    // Freed before the result is examined, so a failed development releases it too. The captured
    // rows are copies and don't depend on the plane.
    rawmill::releaseMemoryBuffer(plane, 1);
    if (result != 0) {
        std::fprintf(stderr, "development failed with result %d\n", result);
        return 1;
    }
    if (!writePng(argv[5], capture, bits)) {
        std::fprintf(stderr, "cannot write %s\n", argv[5]);
        return 1;
    }
    std::printf("%s: %zu rows of %zu bytes\n", argv[5], capture.rows.size(),
                capture.rows.empty() ? size_t{0} : capture.rows[0].size());
    return 0;
}
