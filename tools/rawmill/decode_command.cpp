// rawmill decode IN OUT.pgm [--stage decoded|black|borders]: the sensor plane after decoding,
// after black subtraction, or (default) after the border fill, as a 16-bit binary PGM.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "commands.h"
#include "file_checks.h"
#include "file_stream.h"
#include "rawmill/rawmill.h"
#include "result_text.h"

namespace rawmill_tool {

namespace {

// P5 with maxval 65535: two bytes per sample, most significant first; written under a temporary
// name and renamed, so that a failure keeps whatever file was there.
bool writePgm(const std::string& path, const uint8_t* plane, uint32_t width, uint32_t height,
              std::string& error) {
    AtomicFile file(path);
    if (!file.create(error)) {
        return false;
    }
    // The stream takes over the descriptor that create() opened, so fclose() below is what closes
    // it.
    std::FILE* out = fdopen(file.takeDescriptor(), "wb");
    if (out == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // A header that cannot be written clears ok, and the row loop then does not start.
    bool ok = std::fprintf(out, "P5\n%u %u\n65535\n", width, height) > 0;
    std::vector<uint8_t> line(2 * size_t{width});
    for (uint32_t y = 0; y < height && ok; ++y) {
        const uint8_t* in = plane + 2 * size_t{y} * width;
        for (uint32_t x = 0; x < width; ++x) {
            // The two bytes of a sample change places: 0x1234, held in memory as 34 12 on a
            // little-endian machine, goes out as 12 34.
            line[2 * x] = in[2 * x + 1];
            line[2 * x + 1] = in[2 * x];
        }
        ok = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    }
    // fclose() may change errno, so the reason of a failed row is saved before it.
    const int writeError = errno;
    // The close stands first in the test so that it runs even after a failed write. It also
    // flushes what is still buffered, so a full disk may show only here, and the rename has to
    // wait for its success.
    if (std::fclose(out) != 0 || !ok) {
        error = "cannot write " + path + ": " + std::strerror(ok ? errno : writeError);
        return false;
    }
    return file.commit(error);
}

int fail(int32_t code) {
    std::fprintf(stderr, "%s\n", describeResult(code).c_str());
    return kExitFailure;
}

}  // namespace

void decodeUsage(std::FILE* out) {
    std::fprintf(out, "usage: rawmill decode IN OUT.pgm [--stage decoded|black|borders]\n");
}

// Bad arguments end with status 2 before a file is touched; later failures end with 1. The output
// is opened only once the whole plane is decoded, so a bad input leaves an existing output as it
// was.
int runDecode(int argc, char** argv) {
    std::vector<std::string> positional;
    uint32_t stage = RAWMILL_DECODE_BORDERS;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stage") == 0) {
            if (i + 1 >= argc) {
                decodeUsage(stderr);
                return kExitUsage;
            }
            // Stepping over the value here keeps the loop from taking it for a file name.
            const std::string name = argv[++i];
            if (name == "decoded") {
                stage = RAWMILL_DECODE_SAMPLES;
            } else if (name == "black") {
                stage = RAWMILL_DECODE_BLACK;
            } else if (name == "borders") {
                stage = RAWMILL_DECODE_BORDERS;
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
            // A lone "-" has nothing after its dash and lands here too, as an ordinary name.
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
    RawmillInfo info{};
    info.size = sizeof info;
    if (int32_t r = rawmill_read_info(source.stream(), &info); r != 0) {
        return fail(r);
    }
    // An empty buffer is refused only once the geometry proved decodable: a malformed one gets
    // its own code before a plane of its declared size is reserved.
    uint16_t none = 0;
    if (int32_t r = rawmill_decode(source.stream(), stage, &none, 0);
        r != RAWMILL_RESULT_BUFFER_TOO_SMALL) {
        // Success with room for no samples would mean a plane without any, which is reported as a
        // bad format.
        return fail(r == 0 ? RESULT_BAD_FORMAT : r);
    }
    // Widening the first factor makes the product 64-bit: 70000 by 70000 is 4,900,000,000, too
    // much for 32 bits.
    const uint64_t count = uint64_t{info.sensorWidth} * info.sensorHeight;
    std::vector<uint16_t> plane;
    try {
        plane.resize(count);
    } catch (const std::bad_alloc&) {
        return fail(RESULT_NO_MEMORY);
    }
    // The capacity is counted in 16-bit samples, not in bytes.
    if (int32_t r = rawmill_decode(source.stream(), stage, plane.data(), count); r != 0) {
        return fail(r);
    }
    int status = 0;
    if (!writePgm(positional[1], reinterpret_cast<const uint8_t*>(plane.data()), info.sensorWidth,
                  info.sensorHeight, error)) {
        std::fprintf(stderr, "rawmill decode: %s\n", error.c_str());
        status = kExitFailure;
    }
    return status;
}

}  // namespace rawmill_tool
