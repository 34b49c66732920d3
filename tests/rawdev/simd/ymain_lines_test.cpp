// The vector forms of the luminance output steps against their plain forms, on every CPU target
// this machine supports, over random lines that include wrapping sums, clamped levels and the
// last table entries.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "rawdev/simd_targets.h"
#include "stages/ymain_stage.h"

namespace rawmill {
namespace {

// Widths 1 to 6 can be narrower than one vector, 19 leaves a remainder after vectors of 4, 8 or 16
// lanes, and 3152 = 197 * 16 leaves none.
constexpr int kWidths[] = {1, 2, 3, 4, 5, 6, 19, 3152};

// Values of a line: in the usual range, or (every third round) anywhere in 32 bits.
class LineValues {
  public:
    // The seed is fixed and each test builds its generator inside the target loop, so every target
    // gets the same sequence and a failure repeats.
    explicit LineValues(uint32_t seed) : random_(seed) {}

    // Both bounds are inclusive, and lo and hi have no effect once anyValue is set. Adding,
    // dropping or reordering a call changes the lines drawn after it.
    std::vector<int32_t> line(int width, int32_t lo, int32_t hi, bool anyValue) {
        std::uniform_int_distribution<int32_t> usual(lo, hi);
        std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
        std::vector<int32_t> out(static_cast<size_t>(width));
        for (int32_t& v : out) {
            v = anyValue ? any(random_) : usual(random_);
        }
        return out;
    }

    template <class T>
    std::vector<T> table(int entries) {
        // The draw is made in int32_t, which holds the whole range of the int16_t and uint16_t
        // used here, so the cast to T below loses nothing. A uint32_t table would not fit these
        // bounds.
        std::uniform_int_distribution<int32_t> value(std::numeric_limits<T>::min(),
                                                     std::numeric_limits<T>::max());
        std::vector<T> out(static_cast<size_t>(entries));
        for (T& v : out) {
            v = static_cast<T>(value(random_));
        }
        return out;
    }

    // Gives out the generator itself, not a copy, so draws made outside this class advance the
    // same sequence.
    std::mt19937& random() { return random_; }

  private:
    std::mt19937 random_;
};

TEST(YMainLinesTest, ApertureLineMatchesPlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        LineValues values(41);
        for (const int width : kWidths) {
            for (int round = 0; round < 6; ++round) {
                // Rounds 2 and 5 take values from all of int32_t; round 5 is odd as well, so it
                // also gets the forced top levels below.
                const bool any = round % 3 == 2;
                const auto h0 = values.line(width, -3000, 3000, any);
                const auto h1 = values.line(width, -3000, 3000, any);
                const auto v = values.line(width, -3000, 3000, any);
                const auto band = values.line(width, -3000, 3000, any);
                const auto toned = values.line(width, -20000, 600000, any);
                auto level = values.line(width, -40, 1100, any);
                // Some columns sit at the top level, whose entry is fetched apart.
                if (round % 2 == 1) {
                    for (size_t x = 0; x < level.size(); x += 4) {
                        level[x] = kApertureGainEntries - 1;
                    }
                }
                const auto positive = values.table<uint16_t>(kApertureGainEntries);
                const auto negative = values.table<uint16_t>(kApertureGainEntries);
                const ApertureSignals signals{h0.data(), h1.data(), v.data(), band.data()};
                for (const bool sixteenBit : {false, true}) {
                    // Both outputs start from the same fill, so a column that just one of the
                    // forms leaves unwritten shows up as a difference.
                    std::vector<int32_t> fast(static_cast<size_t>(width), -7), plain = fast;
                    ymainApertureLine(signals, level.data(), toned.data(), positive.data(),
                                      negative.data(), sixteenBit, fast.data(), width);
                    ymainApertureLineReference(signals, level.data(), toned.data(), positive.data(),
                                               negative.data(), sixteenBit, plain.data(), width);
                    // A failed ASSERT leaves the lambda, so the rest of this target is skipped,
                    // but forEachSimdTarget still goes on to the next one.
                    ASSERT_EQ(fast, plain) << "width " << width << " round " << round
                                           << (sixteenBit ? " 16-bit" : " 8-bit");
                }
            }
        }
    });
}

TEST(YMainLinesTest, DarkenLineMatchesPlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        LineValues values(43);
        std::uniform_int_distribution<int32_t> word(0, 65535);
        for (const int width : kWidths) {
            for (int round = 0; round < 6; ++round) {
                const bool any = round % 3 == 2;
                const auto cr = values.line(width, -4000, 4000, any);
                const auto cb = values.line(width, -4000, 4000, any);
                const auto blue = values.table<int16_t>(kLumaDarkeningEntries);
                const auto red = values.table<int16_t>(kLumaDarkeningEntries);
                // Small thresholds let most colour differences through; any word is allowed.
                const int32_t thresholdBlue = darkeningThreshold(
                    static_cast<uint16_t>(round < 3 ? round : word(values.random())));
                // Rounds 0 to 2 use words 0, 1 and 2 for blue and 3 for red, so the two always
                // differ there; rounds 3 to 5 draw both.
                const int32_t thresholdRed = darkeningThreshold(
                    static_cast<uint16_t>(round < 3 ? 3 : word(values.random())));
                for (const bool sixteenBit : {false, true}) {
                    const int32_t top = sixteenBit ? 8191 : 255;
                    // Drawn inside the loop because the range depends on the output depth. In
                    // rounds 2 and 5 the range is ignored, and y may be negative or far above top.
                    auto y = values.line(width, 0, top, any);
                    // Some pixels at the brightest level, whose entry is fetched apart.
                    for (size_t x = 1; x < y.size(); x += 5) {
                        y[x] = top;
                    }
                    // The darkening works in place on y, so each form needs its own copy of the
                    // same line.
                    std::vector<int32_t> fast = y, plain = y;
                    ymainDarkenLine(cr.data(), cb.data(), blue.data(), red.data(), thresholdBlue,
                                    thresholdRed, sixteenBit, fast.data(), width);
                    ymainDarkenLineReference(cr.data(), cb.data(), blue.data(), red.data(),
                                             thresholdBlue, thresholdRed, sixteenBit, plain.data(),
                                             width);
                    ASSERT_EQ(fast, plain) << "width " << width << " round " << round
                                           << (sixteenBit ? " 16-bit" : " 8-bit");
                }
            }
        }
    });
}

}  // namespace
}  // namespace rawmill
