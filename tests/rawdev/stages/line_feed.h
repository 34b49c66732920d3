#pragma once
// Test stand-ins for the upstream stages of the colour and detail stages: a component of any
// kind whose lines come from a function of (absolute line, port, column).

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "buffers/block_allocator.h"
#include "pipeline/component.h"
#include "pipeline/develop_state.h"

namespace rawmill::test {

class LineFeed : public Component {
  public:
    using Sample = std::function<int32_t(int32_t line, int32_t port, int32_t x)>;

    LineFeed(int32_t kind, int32_t ports, int32_t width, Sample sample)
        : Component("feed", 1, width, 4, ports), sample_(std::move(sample)) {
        setKind(kind);
    }

    int32_t process(int32_t firstOffset, int32_t lastOffset) override {
        for (int32_t o = firstOffset; o <= lastOffset; ++o) {
            for (int port = 0; port < outputCount(); ++port) {
                int32_t* out = ownLine(port, o);
                for (int32_t x = 0; x < width(); ++x) {
                    out[x] = sample_(currentLine() + o, port, x);
                }
            }
        }
        return 0;
    }

    void setSample(Sample sample) { sample_ = std::move(sample); }

  private:
    Sample sample_;
};

// Every sample of every port and line is `value`.
inline LineFeed::Sample flat(int32_t value) {
    return [value](int32_t, int32_t, int32_t) { return value; };
}

// One value per port, the same on every line and column.
inline LineFeed::Sample perPort(std::vector<int32_t> values) {
    return [values = std::move(values)](int32_t, int32_t port, int32_t) {
        return values[static_cast<size_t>(port)];
    };
}

// One line per port, the same on every picture line.
inline LineFeed::Sample rows(std::vector<std::vector<int32_t>> ports) {
    return [ports = std::move(ports)](int32_t, int32_t port, int32_t x) {
        return ports[static_cast<size_t>(port)][static_cast<size_t>(x)];
    };
}

// Output line of a port at offset 0 as a vector.
inline std::vector<int32_t> lineOf(Component& c, int32_t port, int32_t offset = 0) {
    const int32_t* p = c.outputLine(offset, port);
    return p != nullptr ? std::vector<int32_t>(p, p + c.width()) : std::vector<int32_t>{};
}

// Makes every table allocation of the stages fail while it lives.
class AllocationRefusal {
  public:
    AllocationRefusal() : previous_(setAllocationHook([](size_t) { return false; })) {}
    ~AllocationRefusal() { setAllocationHook(previous_); }
    AllocationRefusal(const AllocationRefusal&) = delete;
    AllocationRefusal& operator=(const AllocationRefusal&) = delete;

  private:
    AllocationHook previous_;
};

// Zeroes the library-wide development state for the duration of a test.
struct CleanState {
    CleanState() { developState() = DevelopState{}; }
    ~CleanState() { developState() = DevelopState{}; }
};

}  // namespace rawmill::test

namespace rawmill::test {

// Fills parameter words with any 16-bit values.
class RandomWords {
  public:
    explicit RandomWords(uint32_t seed) : random_(seed) {}
    int16_t next() { return static_cast<int16_t>(word_(random_)); }
    void fill(std::span<int16_t> words) {
        for (int16_t& w : words) {
            w = next();
        }
    }

  private:
    std::mt19937 random_;
    std::uniform_int_distribution<int> word_{-32768, 32767};
};

// Samples for robustness runs: mostly ordinary values, often the int32 extremes.
inline LineFeed::Sample wildSamples(uint32_t seed) {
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

}  // namespace rawmill::test
