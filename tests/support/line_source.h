// The upstream stand-in of the stage tests and benchmarks: a component of any kind and port
// count whose samples come from a function of (absolute line, port, column), and the sample
// functions they use.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "pipeline/component.h"
#include "rawmill/rawmill.h"

namespace rawmill::testing {

using Sample = std::function<int32_t(int32_t line, int32_t port, int32_t column)>;

// When a source computes its lines.
enum class Refill {
    kEveryLine,
    // The primed window only; later steps just rotate the rings, so a benchmark that steps a
    // consumer times the consumer alone.
    kFirstWindowOnly,
};

class LineSource final : public Component {
  public:
    LineSource(int32_t kind, int32_t ports, int32_t width, Sample sample,
               Refill refill = Refill::kEveryLine)
        : Component("line source", 1, width, 4, ports),
          sample_(std::move(sample)),
          refill_(refill) {
        setKind(kind);
    }

    // Samples are drawn in line, port, column order, so a stateful function (a random
    // generator) gives the same lines on every run.
    int32_t process(int32_t firstOffset, int32_t lastOffset) override {
        if (refill_ == Refill::kFirstWindowOnly && filled_) {
            return RESULT_OK;
        }
        for (int32_t o = firstOffset; o <= lastOffset; ++o) {
            for (int32_t port = 0; port < outputCount(); ++port) {
                int32_t* out = ownLine(port, o);
                if (out == nullptr) {
                    return RESULT_MISSING;
                }
                for (int32_t x = 0; x < width(); ++x) {
                    out[x] = sample_(currentLine() + o, port, x);
                }
            }
        }
        filled_ = true;
        return RESULT_OK;
    }

    void setSample(Sample sample) { sample_ = std::move(sample); }

  private:
    Sample sample_;
    Refill refill_;
    bool filled_ = false;
};

// Every sample of every port and line is `value`.
inline Sample flat(int32_t value) {
    return [value](int32_t, int32_t, int32_t) { return value; };
}

// One value per port, the same on every line and column.
inline Sample perPort(std::vector<int32_t> values) {
    return [values = std::move(values)](int32_t, int32_t port, int32_t) {
        return values[static_cast<size_t>(port)];
    };
}

// One given line per port, the same on every picture line.
inline Sample rows(std::vector<std::vector<int32_t>> ports) {
    return [ports = std::move(ports)](int32_t, int32_t port, int32_t x) {
        return ports[static_cast<size_t>(port)][static_cast<size_t>(x)];
    };
}

// A function of (line, column) on every port.
inline Sample plane(std::function<int32_t(int32_t line, int32_t column)> f) {
    return [f = std::move(f)](int32_t line, int32_t, int32_t x) { return f(line, x); };
}

// Uniform random samples in [lo, hi] from `seed`, in drawing order.
inline Sample uniformRandom(int32_t lo, int32_t hi, uint32_t seed) {
    return [random = std::mt19937(seed), draw = std::uniform_int_distribution<int32_t>(lo, hi)](
               int32_t, int32_t, int32_t) mutable { return draw(random); };
}

// Samples for robustness runs: mostly ordinary values, often the int32 extremes; a pure
// function of the position, so any line can be asked for in any order.
inline Sample wildSamples(uint32_t seed) {
    return [seed](int32_t line, int32_t port, int32_t x) {
        uint32_t h = seed ^ (static_cast<uint32_t>(line) * 0x9E3779B1u) ^
                     (static_cast<uint32_t>(port) * 0x85EBCA77u) ^
                     (static_cast<uint32_t>(x) * 0xC2B2AE3Du);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        switch (h % 8) {
            case 0:
                return INT32_MIN;
            case 1:
                return INT32_MAX;
            case 2:
                return static_cast<int32_t>(h);
            default:
                return static_cast<int32_t>(h % 20000) - 4000;
        }
    };
}

// A smooth scene with edges and sensor noise in 12-bit sensor units, times `scale` plus
// `offset`; each port sees the scene shifted 31 columns further.
inline Sample scene(int32_t scale, int32_t offset, uint32_t seed = 7) {
    return [scale, offset, random = std::mt19937(seed)](int32_t line, int32_t port,
                                                        int32_t x) mutable {
        const int32_t column = x + 31 * port;
        const uint32_t noise = random();
        const double shade = 1500.0 + 900.0 * std::sin(column * 0.004) * std::cos(line * 0.003);
        const int32_t edge = ((column / 97 + line / 61) & 1) != 0 ? 600 : 0;
        return scale *
                   (static_cast<int32_t>(shade) + edge + static_cast<int32_t>(noise % 41) - 20) +
               offset;
    };
}

// The line a consumer sees at `offset` of `port`, copied out; empty when there is none.
inline std::vector<int32_t> lineAt(Component& component, int32_t offset, int32_t port = 0) {
    const int32_t* line = component.outputLine(offset, port);
    if (line == nullptr) {
        return {};
    }
    return std::vector<int32_t>(line, line + component.width());
}

}  // namespace rawmill::testing
