// Everything a synthetic development needs besides the pipeline: a decoded plane in a memory work
// buffer, a parameter set with sharpening and a display tone curve, and the caller's options.
// Header-only, shared by the develop-scene tool, the end-to-end tests and the benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "buffers/work_buffer.h"
#include "input/picture_properties.h"
#include "pipeline/develop_state.h"
#include "rawmill/rawmill.h"
#include "rawwriter/default_records.h"
#include "rawwriter/mosaic.h"

namespace scene {

// The decoded plane of a mosaic: black subtracted, never below 0. Null when memory runs out.
inline rawmill::WorkBuffer* decodedPlane(const rawwriter::Mosaic& mosaic,
                                         uint16_t black = rawwriter::kDefaultBlackLevel) {
    const uint32_t bytes = uint32_t{mosaic.width} * mosaic.height * 2u;
    rawmill::WorkBuffer* buffer = rawmill::createMemoryBuffer(bytes, PROGRESS_NONE, nullptr);
    if (buffer == nullptr) {
        return nullptr;
    }
    uint8_t* data = rawmill::bufferData(buffer);
    for (size_t i = 0; i < mosaic.samples.size(); ++i) {
        const uint16_t v = mosaic.samples[i] > black ? mosaic.samples[i] - black : 0;
        std::memcpy(data + 2 * i, &v, 2);
    }
    return buffer;
}

namespace detail {

inline void put16(uint8_t* base, size_t offset, int32_t value) {
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(base + offset, &v, 2);
}

// A display curve: a 1/2.2 power from 0 at `black` to `top` at `white`, flat above.
inline double gamma(double v, double white, double top) {
    return top * std::pow(std::clamp(v / white, 0.0, 1.0), 1.0 / 2.2);
}

// Slope a and curvature b of f(start + x) - f(start) = a x + b x^2 through the middle and the
// end of [start, end).
struct Piece {
    double a, b;
};
template <class F>
Piece fitPiece(F f, double start, double end) {
    const double half = (end - start) / 2;
    const double dm = f(start + half) - f(start);
    const double de = f(end) - f(start);
    const double b = (de - 2 * dm) / (2 * half * half);
    return {(dm - b * half * half) / half, b};
}

// The luminance tone curve (8192 entries on the 13-bit scale) in seven quadratic pieces.
// Segments start at entries 0, 4 L0, 1008, 1920, 3312, 4 L26, 4 L32.
inline std::vector<int16_t> lumaCurveWords(bool display) {
    std::vector<int16_t> w(40, 0);
    w[0] = 32;     // L0: segment 2 at entry 128
    w[26] = 1024;  // L26: segment 6 at entry 4096, where the curve reaches full scale
    w[32] = 1600;  // L32: segment 7 at entry 6400
    const int starts[8] = {0, 128, 1008, 1920, 3312, 4096, 6400, 8192};
    const int firstWord[7] = {1, 6, 11, 16, 21, 27, 33};
    auto f = [display](double i) {
        return display ? gamma(i, 4095, 8191) : std::min(2 * i, 8191.0);
    };
    for (int s = 0; s < 7; ++s) {
        const double a = starts[s], b = starts[s + 1];
        // D is in steps of 32; the rest of the start level goes into the first steps' slope.
        const int d = static_cast<int>(std::floor(f(a) / 32.0));
        const Piece piece = fitPiece(f, a, b);
        const double lift = (f(a) - 32.0 * d) / std::max(1.0, b - a);
        w[firstWord[s]] = static_cast<int16_t>(d);
        w[firstWord[s] + 1] = static_cast<int16_t>(std::lround(64.0 * (piece.a + lift)));
        w[firstWord[s] + 2] = static_cast<int16_t>(std::lround(32768.0 * piece.b));
    }
    return w;
}

// The colour system's tone curve (59 words, nine segments): linear sensor level 0..2047 (the
// pedestal removed) to the 8-bit display scale 0..255.
inline std::vector<int16_t> colourToneWords(bool display) {
    std::vector<int16_t> t(59, 0);
    t[7] = 64;
    t[38] = 1100;
    t[45] = 1400;
    t[52] = 1700;
    const int starts[9] = {0, 64, 252, 480, 828, 1100, 1400, 1700, 2048};
    const int firstWord[8] = {8, 14, 20, 26, 32, 39, 46, 53};
    auto f = [display](double a) { return display ? gamma(a, 2047, 255) : a / 8.0; };
    for (int s = 0; s < 8; ++s) {
        const double a = starts[s], b = starts[s + 1];
        const Piece piece = fitPiece(f, a, b);
        // Curvature M is 9-bit signed; keep it in range and the slope positive to the end.
        const double m = std::clamp(32768.0 * piece.b, -256.0, 255.0);
        const double curvature = m / 32768.0;
        const double slope = (f(b) - f(a) - curvature * (b - a) * (b - a)) / (b - a);
        int16_t* seg = &t[firstWord[s]];
        seg[0] = static_cast<int16_t>(std::lround(f(a)));           // L
        seg[1] = static_cast<int16_t>(std::lround(512.0 * slope));  // H
        seg[2] = static_cast<int16_t>(std::lround(m));              // M
        seg[3] = 1;                                                 // E: M / 64
    }
    return t;
}

}  // namespace detail

// How the development should look.
struct Look {
    bool sharpen = true;
    bool displayCurve = true;  // otherwise linear tone curves
};

// The RAW writer's default records with a developable tone and detail set. The preset gains
// halve the sensor levels, so that the colour path (which clips at a white-balanced level of
// 2047 above the pedestal) and the luminance path reach full scale together; the offsets take
// the white-balance pedestal out of both; the tone curves map linear light to a display curve;
// the aperture stages sharpen moderately.
inline rawmill::PictureProperties developableProperties(uint16_t width, uint16_t height,
                                                        Look look = {}) {
    rawmill::PictureProperties p = rawwriter::defaultProperties(width, height);
    for (int slot = 0; slot < 8; ++slot) {
        for (int pos = 0; pos < 4; ++pos) {
            p.whiteBalance[1 + 4 * slot + pos] = 512;
        }
    }
    uint8_t* spb = p.stageParameters;
    const std::vector<int16_t> curve = detail::lumaCurveWords(look.displayCurve);
    for (int set = 0; set < 25; ++set) {
        for (int w = 0; w < 40; ++w) {
            detail::put16(spb, 1096 + 80 * set + 2 * w, curve[w]);
        }
    }
    const std::vector<int16_t> tone = detail::colourToneWords(look.displayCurve);
    for (int w = 0; w < 59; ++w) {
        detail::put16(spb, 3096 + 2 * w, tone[w]);
    }
    for (int s5 = 0; s5 < 5; ++s5) {
        for (int c = 0; c < 3; ++c) {
            detail::put16(spb, 3398 + 6 * s5 + 2 * c, 128);  // colour system pedestal offsets
        }
    }
    detail::put16(spb, 3432, 512);  // lumaMixB: the luminance offset Oy

    for (int s5 = 0; s5 < 5; ++s5) {
        const size_t set = 196 + 176 * size_t(s5);
        auto word = [&](int index, int32_t value) { detail::put16(spb, set + 2 * index, value); };
        word(3, 5);  // long vertical detail
        word(4, 6);  // horizontal smoothing of the vertical detail
        // Coring blocks: threshold factor 8, slope 1 up to 256, half slope up to 1024, then flat.
        const int16_t coring[8] = {8, 16, 8, 8, 32, 32, 0, 80};
        for (int block = 0; block < 4; ++block) {
            for (int i = 0; i < 8; ++i) {
                word(10 + 8 * block + i, look.sharpen ? coring[i] : 0);
            }
        }
        // Gains: 32 at every level (16-bit: the cored detail unchanged), both signs.
        for (int table = 0; table < 2; ++table) {
            const int base = 50 + 11 * table;
            word(base + 0, 32);
            word(base + 7, 32);
            word(base + 8, 32);
            word(base + 9, 8);
            word(base + 10, 20);
        }
        // Threshold map: 8 everywhere, no reduction.
        for (int t = 0; t < 4; ++t) {
            word(75 + 2 * t, 4);
        }
        word(85, -1);
    }
    return p;
}

// The caller's option record: full processing, level 0 everywhere, white-balance preset 0.
inline DevelopParams defaultOptions() {
    DevelopParams params{};
    params.optionsValid = 1;
    return params;
}

// Copies the options into a development's state, as the entry point does.
inline void loadOptions(rawmill::DevelopState& state, const DevelopParams& params) {
    rawmill::loadOptionBlock(state, reinterpret_cast<const uint8_t*>(&params));
}

namespace detail {
inline void succeed(void*, uint32_t, int32_t* result) {
    *result = 0;
}
inline void succeed(void*, int32_t* result) {
    *result = 0;
}
}  // namespace detail

// A destination over `context` that takes rows through `write`; opening and closing succeed.
inline StreamInterface destinationOver(void* context, decltype(StreamInterface::write) write) {
    StreamInterface destination{};
    destination.context = context;
    destination.progressMode = PROGRESS_NONE;
    destination.open = detail::succeed;
    destination.close = detail::succeed;
    destination.write = write;
    return destination;
}

inline uint8_t* optionBlock(DevelopParams& params) {
    return reinterpret_cast<uint8_t*>(&params) + rawmill::kOptionBlockSource;
}

}  // namespace scene
