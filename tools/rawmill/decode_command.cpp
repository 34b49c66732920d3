// rawmill decode IN OUT.pgm [--stage decoded|black|borders]: the sensor plane after decoding,
// after black subtraction, or (default) after the border fill, as a 16-bit binary PGM.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "buffers/work_buffer.h"
#include "commands.h"
#include "file_checks.h"
#include "file_stream.h"
#include "input/black_level.h"
#include "input/border_fill.h"
#include "input/decoder.h"
#include "picture_input.h"
#include "result_text.h"

namespace rawmill_tool {

namespace {

enum class Stage { Decoded, Black, Borders };

// P5 with maxval 65535: two bytes per sample, most significant first; written under a temporary
// name and renamed, so that a failure keeps whatever file was there.
bool writePgm(const std::string& path, const uint8_t* plane, uint32_t width, uint32_t height,
              std::string& error) {
    AtomicFile file(path);
    if (!file.create(error)) {
        return false;
    }
    std::FILE* out = fdopen(file.takeDescriptor(), "wb");
    if (out == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fprintf(out, "P5\n%u %u\n65535\n", width, height) > 0;
    std::vector<uint8_t> line(2 * size_t{width});
    for (uint32_t y = 0; y < height && ok; ++y) {
        const uint8_t* in = plane + 2 * size_t{y} * width;
        for (uint32_t x = 0; x < width; ++x) {
            line[2 * x] = in[2 * x + 1];
            line[2 * x + 1] = in[2 * x];
        }
        ok = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    }
    const int writeError = errno;
    if (std::fclose(out) != 0 || !ok) {
        error = "cannot write " + path + ": " + std::strerror(ok ? errno : writeError);
        return false;
    }
    return file.commit(error);
}

// What the decoding steps rely on: a sensor with even sides, a window inside it, a plane a work
// buffer can address. Unlike a development, decoding needs no minimum size.
bool decodableGeometry(const rawmill::PictureGeometry& g) {
    const uint32_t width = g.sensorWidth();
    const uint32_t height = g.sensorHeight();
    return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0 &&
           g.firstColumn() <= g.lastColumn() && g.lastColumn() < width &&
           g.firstRow() <= g.lastRow() && g.lastRow() < height &&
           2 * uint64_t{width} * height <= INT32_MAX;
}

// The file must hold what its geometry declares before a plane is reserved for it.
int32_t checkSensorData(StreamInterface* source, const rawmill::PictureProperties& properties,
                        const rawmill::PlaneGeometry& geometry) {
    if (!decodableGeometry(properties.geometry)) {
        return RESULT_BAD_FORMAT;
    }
    int32_t result = 0;
    source->open(source->context, OPEN_READ, &result);
    if (result != 0) {
        return result;
    }
    result = rawmill::checkSensorDataLength(source, geometry, properties);
    int32_t closed = 0;
    source->close(source->context, &closed);
    return result != 0 ? result : closed;
}

int fail(int32_t code) {
    std::fprintf(stderr, "%s\n", rawmill::describeResult(code).c_str());
    return kExitFailure;
}

// Runs the decoding steps up to `stage` into `plane`.
int32_t develop(StreamInterface* source, const rawmill::PictureProperties& properties,
                const rawmill::PlaneGeometry& geometry, rawmill::WorkBuffer* plane, Stage stage) {
    if (int32_t r = rawmill::decodeSensorData(source, geometry, properties, plane); r != 0) {
        return r;
    }
    if (stage == Stage::Decoded) {
        return 0;
    }
    const uint16_t levels[4] = {properties.blackLevel(0), properties.blackLevel(1),
                                properties.blackLevel(2), properties.blackLevel(3)};
    if (int32_t r = rawmill::subtractBlack(geometry, properties, plane, levels); r != 0) {
        return r;
    }
    if (stage == Stage::Black) {
        return 0;
    }
    return rawmill::fillBorders(geometry, properties, plane);
}

}  // namespace

void decodeUsage(std::FILE* out) {
    std::fprintf(out, "usage: rawmill decode IN OUT.pgm [--stage decoded|black|borders]\n");
}

int runDecode(int argc, char** argv) {
    std::vector<std::string> positional;
    Stage stage = Stage::Borders;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stage") == 0) {
            if (i + 1 >= argc) {
                decodeUsage(stderr);
                return kExitUsage;
            }
            const std::string name = argv[++i];
            if (name == "decoded") {
                stage = Stage::Decoded;
            } else if (name == "black") {
                stage = Stage::Black;
            } else if (name == "borders") {
                stage = Stage::Borders;
            } else {
                std::fprintf(stderr, "rawmill decode: unknown stage '%s'\n", name.c_str());
                decodeUsage(stderr);
                return kExitUsage;
            }
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "rawmill decode: unknown option '%s'\n", argv[i]);
            decodeUsage(stderr);
            return kExitUsage;
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2) {
        decodeUsage(stderr);
        return kExitUsage;
    }

    std::string error;
    if (!checkInputFile(positional[0], error) ||
        !checkDistinctFiles({{positional[0], "input"}}, {{positional[1], "output"}}, error)) {
        std::fprintf(stderr, "rawmill decode: %s\n", error.c_str());
        return kExitFailure;
    }
    FileStream source(positional[0]);
    rawmill::PictureProperties properties;
    if (int32_t r = readPicture(source.stream(), properties); r != 0) {
        return fail(r);
    }
    const rawmill::PlaneGeometry geometry = rawmill::fullPlaneGeometry(properties.geometry);
    if (int32_t r = checkSensorData(source.stream(), properties, geometry); r != 0) {
        return fail(r);
    }
    const uint64_t planeBytes = 2 * uint64_t{geometry.sensorWidth()} * geometry.sensorHeight();
    rawmill::WorkBuffer* plane =
        rawmill::createMemoryBuffer(static_cast<uint32_t>(planeBytes), PROGRESS_NONE, nullptr);
    if (plane == nullptr) {
        return fail(RESULT_NO_MEMORY);
    }
    const int32_t result = develop(source.stream(), properties, geometry, plane, stage);
    int status = 0;
    if (result != 0) {
        status = fail(result);
    } else if (!writePgm(positional[1], rawmill::bufferData(plane), geometry.sensorWidth(),
                         geometry.sensorHeight(), error)) {
        std::fprintf(stderr, "rawmill decode: %s\n", error.c_str());
        status = kExitFailure;
    }
    rawmill::releaseMemoryBuffer(plane, 1);
    return status;
}

}  // namespace rawmill_tool
