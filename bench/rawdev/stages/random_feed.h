// Upstream stand-in for the stage benchmarks.
#pragma once

#include <cstdint>
#include <random>

#include "pipeline/component.h"

namespace rawmill::bench {

constexpr int32_t kWidth = 3152;

// Random samples in [lo, hi], filled once; later steps only rotate its rings, so the timing is
// the consumer's.
class RandomFeed : public Component {
  public:
    RandomFeed(int32_t kind, int32_t ports, int32_t lo, int32_t hi, uint32_t seed)
        : Component("feed", 1, kWidth, 4, ports), lo_(lo), hi_(hi), seed_(seed) {
        setKind(kind);
    }
    int32_t process(int32_t firstOffset, int32_t lastOffset) override {
        if (filled_) {
            return 0;
        }
        std::mt19937 random(seed_);
        std::uniform_int_distribution<int32_t> sample(lo_, hi_);
        for (int32_t o = firstOffset; o <= lastOffset; ++o) {
            for (int port = 0; port < outputCount(); ++port) {
                int32_t* line = ownLine(port, o);
                for (int32_t x = 0; x < kWidth; ++x) {
                    line[x] = sample(random);
                }
            }
        }
        filled_ = true;
        return 0;
    }

  private:
    int32_t lo_;
    int32_t hi_;
    uint32_t seed_;
    bool filled_ = false;
};

}  // namespace rawmill::bench
