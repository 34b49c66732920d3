/*
 * Smooths each line of its input horizontally with a short symmetric or caller-supplied set of
 * taps. setTaps may replace the built-in taps; start then settles which taps and divisor are
 * active and finds the source, so setTaps belongs before start, and start before process. process
 * filters into port 0 and copies the result to the other ports.
 */
#include "stages/hor_lpf_stage.h"

#include <algorithm>

#include "pipeline/stage_kinds.h"
#include "pipeline/wrapping_arith.h"

namespace rawmill {

namespace {

struct DefaultTaps {
    int32_t count;
    std::array<int32_t, kMaxHorizontalTaps> taps;
    int32_t divisor;
};

// Each divisor equals the sum of its taps, so the built-in filters keep the level of a flat area.
constexpr DefaultTaps kDefaultTaps[] = {
    {3, {1, 2, 1}, 4},
    {5, {1, 2, 2, 2, 1}, 8},
    {7, {1, 2, 3, 4, 3, 2, 1}, 16},
    {9, {1, 2, 3, 4, 5, 4, 3, 2, 1}, 25},
};

const DefaultTaps* defaultTaps(int32_t count) {
    for (const DefaultTaps& d : kDefaultTaps) {
        if (d.count == count) {
            return &d;
        }
    }
    return nullptr;
}

}  // namespace

// Columns without a full window are the input times the filter's total gain, which keeps them
// level with the interior: 1, 2, 1 over 1 gives a gain of 4. The gain is a whole number, so a sum
// of 10 over 4 counts as 2. in and out must be separate, as the window reads columns already
// written.
void horizontalLowPassLine(const int32_t* in, int32_t* out, int32_t width,
                           std::span<const int32_t> taps, int32_t divisor) {
    const int32_t n = static_cast<int32_t>(taps.size());
    const int32_t h = (n - 1) / 2;
    int32_t tapSum = 0;
    for (int32_t t : taps) {
        tapSum = wrapAdd(tapSum, t);
    }
    const int32_t edgeGain = wrapDiv(tapSum, divisor);
    for (int32_t x = 0; x < std::min(h, width); ++x) {
        out[x] = wrapMul(edgeGain, in[x]);
    }
    // Starting no lower than h keeps short lines from being written twice.
    for (int32_t x = std::max(width - h, h); x < width; ++x) {
        out[x] = wrapMul(edgeGain, in[x]);
    }
    if (n == 3 && taps[0] == 1 && taps[1] == 2 && taps[2] == 1 && divisor == 1) {
        // The configuration of the pipeline: no division at all.
        for (int32_t x = 1; x < width - 1; ++x) {
            out[x] = wrapAdd(wrapAdd(in[x - 1], wrapMul(2, in[x])), in[x + 1]);
        }
        return;
    }
    for (int32_t x = h; x < width - h; ++x) {
        const int32_t* window = in + (x - h);
        int32_t sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            sum = wrapAdd(sum, wrapMul(taps[i], window[i]));
        }
        out[x] = divisor == 1 ? sum : wrapDiv(sum, divisor);
    }
}

HorLpfStage::HorLpfStage(const char* name, int32_t tapCount, int32_t width, int32_t /*height*/,
                         int32_t outputCount)
    : Component(name, 1, width, 4, outputCount), tapCount_(tapCount) {
    setKind(kind::kHorLpf);
}

// Too few taps change nothing; surplus ones are ignored. A divisor of 0 is accepted here and
// refused by start.
int32_t HorLpfStage::setTaps(std::span<const int32_t> taps, int32_t divisor) {
    const int32_t count = std::clamp(tapCount_, 0, kMaxHorizontalTaps);
    if (static_cast<int64_t>(taps.size()) < count) {
        return RESULT_BAD_PARAMETER;
    }
    divisor_ = divisor;
    customTaps_ = 1;
    std::copy_n(taps.begin(), count, taps_.begin());
    return RESULT_OK;
}

int32_t HorLpfStage::start() {
    // The lookup also guards custom taps: only counts of 3, 5, 7 and 9 get past it, so the spans
    // below stay inside their arrays.
    const DefaultTaps* defaults = defaultTaps(tapCount_);
    if (defaults == nullptr) {
        return RESULT_BAD_TUNING;
    }
    activeTaps_ = customTaps_ != 0 ? std::span<const int32_t>(taps_.data(), tapCount_)
                                   : std::span<const int32_t>(defaults->taps.data(), tapCount_);
    activeDivisor_ = customTaps_ != 0 ? divisor_ : defaults->divisor;
    if (activeDivisor_ == 0) {
        return RESULT_BAD_PARAMETER;
    }
    source_ = input(0);
    return source_ != nullptr ? RESULT_OK : RESULT_MISSING;
}

int32_t HorLpfStage::process(int32_t firstOffset, int32_t lastOffset) {
    for (int32_t o = firstOffset; o <= lastOffset; ++o) {
        const int32_t* in = source_->outputLine(o, 0);
        int32_t* out = ownLine(0, o);
        if (in == nullptr || out == nullptr) {
            return RESULT_MISSING;
        }
        horizontalLowPassLine(in, out, width(), activeTaps_, activeDivisor_);
        // Every further port carries the same line.
        for (int port = 1; port < outputCount(); ++port) {
            // Unlike port 0, a further port without a line is skipped and is no error.
            if (int32_t* copy = ownLine(port, o); copy != nullptr) {
                std::copy_n(out, width(), copy);
            }
        }
    }
    return RESULT_OK;
}

}  // namespace rawmill
