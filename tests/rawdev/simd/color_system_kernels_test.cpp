// The colour system's vector forms against their plain forms on every target.
#include "stages/color_system_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "rawdev/simd_targets.h"

namespace rawmill {
namespace {

using Line = std::vector<int32_t>;

// Random lines of three kinds: in the step's own range, at the int32 extremes and anywhere.
class StepLines {
  public:
    // Only the in-range distribution depends on the step under test; the other two are fixed by
    // their member initialisers.
    StepLines(int32_t low, int32_t high) : inRange_(low, high) {}

    // The round picks one kind for the whole line: 0 in range, 1 extremes, 2 anywhere, then again
    // from 3. The six rounds of the test thus use each kind twice.
    Line next(size_t width, int round) {
        // The seven entries are indexed by edge_, which draws 0 to 6 inclusive. A change in the
        // number of entries needs the same change in that upper bound.
        static constexpr int32_t kEdges[] = {INT32_MIN, INT32_MIN + 1, -1,       0,
                                             1,         INT32_MAX - 1, INT32_MAX};
        Line line(width);
        for (int32_t& v : line) {
            switch (round % 3) {
                case 0:
                    v = inRange_(random_);
                    break;
                case 1:
                    v = kEdges[edge_(random_)];
                    break;
                default:
                    v = any_(random_);
                    break;
            }
        }
        return line;
    }
    // Hands out the generator itself, not a copy, so tables and factors drawn by the test advance
    // the same sequence as the lines. Moving any draw changes all values after it.
    std::mt19937& random() { return random_; }

  private:
    std::mt19937 random_{2027};
    std::uniform_int_distribution<int32_t> inRange_;
    std::uniform_int_distribution<int32_t> any_{INT32_MIN, INT32_MAX};
    std::uniform_int_distribution<int> edge_{0, 6};
};

// 8 and 9 as well as 15, 16 and 17 lie on and beside multiples of eight. 203 = 12 * 16 + 11 leaves
// a long remainder, 3152 = 197 * 16 none.
constexpr int32_t kStepWidths[] = {1, 8, 9, 15, 16, 17, 203, 3152};

// Each step's vector form against its plain form on every target, with widths around the
// vector loops' limits; any int32 where the plain form wraps, the step's input range otherwise.
TEST(ColorSystemStepsTest, FastFormsMatchThePlainFormsOnEveryTarget) {
    testing::forEachSimdTarget([] {
        // Built anew in each run of the lambda, so all targets get the same tables and lines.
        StepLines lines(-16384, 16383);
        std::uniform_int_distribution<int32_t> entry(-512, 511);
        std::uniform_int_distribution<int32_t> gain(0, 255);
        std::uniform_int_distribution<int32_t> word(INT16_MIN, INT16_MAX);
        // Both tables are filled once per run, before the loops, and are only read by the steps
        // afterwards.
        Line tone(kToneTableSize), saturation(kSaturationTableSize);
        for (int32_t& t : tone) {
            t = entry(lines.random());
        }
        for (int32_t& t : saturation) {
            t = gain(lines.random());
        }
        for (const int32_t width : kStepWidths) {
            const auto n = static_cast<size_t>(width);
            for (int round = 0; round < 6; ++round) {
                SCOPED_TRACE(::testing::Message() << "width " << width << " round " << round);
                // The three sources stay const and each step works on copies of them, so a step
                // never receives the output of the one before and a mismatch belongs to the step
                // named in the message.
                const Line a = lines.next(n, round);
                const Line b = lines.next(n, round);
                const Line c = lines.next(n, round);
                for (const bool running : {false, true}) {
                    // The fillings differ on purpose of the comparison: a pixel that neither form
                    // writes stays -1 against -2 and fails.
                    Line fast(n, -1), plain(n, -2);
                    colourFilterLine(a.data(), fast.data(), width, running);
                    colourFilterLineReference(a.data(), plain.data(), width, running);
                    ASSERT_EQ(fast, plain) << "filter, running " << running;
                }
                // Braced initialisers are evaluated from left to right, so the order of these
                // draws is fixed and the values are repeatable.
                const ColourNoise noise{word(lines.random()), word(lines.random()),
                                        word(lines.random())};
                // The conversion works in place on three planes, so each form gets its own copy of
                // all three.
                Line r = a, g = b, bl = c, pr = a, pg = b, pb = c;
                toRgbLine(r.data(), g.data(), bl.data(), noise, width);
                toRgbLineReference(pr.data(), pg.data(), pb.data(), noise, width);
                ASSERT_EQ(std::tie(r, g, bl), std::tie(pr, pg, pb)) << "to RGB";

                Line toned = a, plainToned = a;
                toneLine(toned.data(), tone.data(), width);
                toneLineReference(plainToned.data(), tone.data(), width);
                ASSERT_EQ(toned, plainToned) << "tone";

                for (const bool plainForm : {true, false}) {
                    // The masked form's plain arithmetic is defined on its input range only.
                    const bool inRange = plainForm || round % 3 == 0;
                    // For the masked form, rounds 1, 2, 4 and 5 would bring values outside the
                    // range. They use constant lines at its corners instead: cr at 16383, cb and
                    // red at -16384.
                    Line cr = inRange ? b : Line(n, 16383), cb = inRange ? c : Line(n, -16384);
                    Line red = inRange ? a : Line(n, -16384);
                    Line plainCr = cr, plainCb = cb;
                    // Both calls share one red line; only cr and cb are written per form and
                    // compared.
                    toColourDifferenceLine(red.data(), cr.data(), cb.data(), plainForm, width);
                    toColourDifferenceLineReference(red.data(), plainCr.data(), plainCb.data(),
                                                    plainForm, width);
                    ASSERT_EQ(std::tie(cr, cb), std::tie(plainCr, plainCb))
                        << "colour difference, plain form " << plainForm;

                    // Reloaded from the sources, since the colour difference has overwritten these
                    // lines. Saturation runs on the unrestricted values in every round, for both
                    // of its forms.
                    cr = a, cb = b, plainCr = a, plainCb = b;
                    saturationLine(cr.data(), cb.data(), saturation.data(), plainForm, width);
                    saturationLineReference(plainCr.data(), plainCb.data(), saturation.data(),
                                            plainForm, width);
                    ASSERT_EQ(std::tie(cr, cb), std::tie(plainCr, plainCb))
                        << "saturation, plain form " << plainForm;
                }

                // The words are drawn within the int16 range, so the casts lose nothing.
                const HueMix hue{static_cast<int16_t>(word(lines.random())),
                                 static_cast<int16_t>(word(lines.random())),
                                 static_cast<int16_t>(word(lines.random())),
                                 static_cast<int16_t>(word(lines.random()))};
                Line cr = a, cb = b, plainCr = a, plainCb = b;
                hueLine(cr.data(), cb.data(), hue, width);
                hueLineReference(plainCr.data(), plainCb.data(), hue, width);
                ASSERT_EQ(std::tie(cr, cb), std::tie(plainCr, plainCb)) << "hue";
            }
        }
    });
}

}  // namespace
}  // namespace rawmill
