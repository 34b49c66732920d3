// The vector forms of the horizontal, vertical and band detail filters against their plain forms,
// on every CPU target this machine supports, for every filter form, over random lines that
// include wrapping sums and the narrowest lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "rawdev/simd_targets.h"
#include "stages/hapc_stage.h"
#include "stages/rapc_stage.h"
#include "stages/vapc_stage.h"

namespace rawmill {
namespace {

// Every width from 1 to 8 is tried one by one. 19 is odd, so vectors of 2, 4, 8 or 16 lanes all
// leave a remainder on it, while 3152 = 16 * 197 divides evenly by each of them.
constexpr int kWidths[] = {1, 2, 3, 4, 5, 6, 7, 8, 19, 3152};
// With four rounds the parity rule of randomLine gives two of each kind: 0 and 2 draw usual
// samples, 1 and 3 draw from all of int32.
constexpr int kRounds = 4;

// Odd rounds take values anywhere in 32 bits, the others samples of the usual range.
std::vector<int32_t> randomLine(std::mt19937& random, int width, int round) {
    std::uniform_int_distribution<int32_t> usual(-70000, 70000);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::vector<int32_t> out(static_cast<size_t>(width));
    for (int32_t& v : out) {
        v = round % 2 == 1 ? any(random) : usual(random);
    }
    return out;
}

// Seven random rows, as the vertical filters take them.
struct SevenRows {
    // Each pointer is taken only after its row has been assigned, since the assignment may replace
    // the vector's storage.
    SevenRows(std::mt19937& random, int width, int round) {
        for (int j = 0; j < 7; ++j) {
            rows[j] = randomLine(random, width, round);
            h[j] = rows[j].data();
        }
    }
    std::vector<int32_t> rows[7];
    // These point into this object's own rows. A plain copy of the struct would still point at the
    // rows of the original, so the tests build it in place and keep it const.
    const int32_t* h[7];
};

// Runs fast(out) and plain(out) on lines of the same filling and compares them.
template <class Fast, class Plain>
void expectSameLine(int width, Fast fast, Plain plain) {
    // Both lines start at -7, so a pixel that just one form writes shows up as a difference,
    // unless the value written is -7 itself. A pixel that both leave alone compares equal, which
    // suits forms that may give no output.
    std::vector<int32_t> fastOut(static_cast<size_t>(width), -7), plainOut = fastOut;
    fast(fastOut.data());
    plain(plainOut.data());
    // A fatal assertion returns from this helper only. The calling test goes on with its next
    // case, so one run can report several failing forms.
    ASSERT_EQ(fastOut, plainOut);
}

TEST(ApertureFiltersTest, HorizontalDetailMatchesPlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        // The generator is created inside the lambda, so each run of it restarts from the same
        // seed and every target filters identical lines.
        std::mt19937 random(61);
        for (const int width : kWidths) {
            for (int round = 0; round < kRounds; ++round) {
                // The assertion sits in expectSameLine, whose line number is the same for all
                // cases. The trace is what ties a failure to its width and round.
                SCOPED_TRACE("width " + std::to_string(width) + " round " + std::to_string(round));
                const auto y = randomLine(random, width, round);
                // The filter writes two lines at once. The wide one goes through expectSameLine,
                // while the narrow ones are captured by the lambdas and need the same -7 filling
                // here.
                std::vector<int32_t> fastNarrow(static_cast<size_t>(width), -7);
                std::vector<int32_t> plainNarrow = fastNarrow;
                expectSameLine(
                    width,
                    [&](int32_t* wide) {
                        hapcDetailLine(y.data(), wide, fastNarrow.data(), width);
                    },
                    [&](int32_t* wide) {
                        hapcDetailLineReference(y.data(), wide, plainNarrow.data(), width);
                    });
                // Valid only after expectSameLine, which has run both lambdas and so filled both
                // narrow lines.
                ASSERT_EQ(fastNarrow, plainNarrow);
            }
        }
    });
}

TEST(ApertureFiltersTest, VerticalDetailMatchesPlainFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        std::mt19937 random(67);
        for (const int width : kWidths) {
            for (int round = 0; round < kRounds; ++round) {
                SCOPED_TRACE("width " + std::to_string(width) + " round " + std::to_string(round));
                const SevenRows in(random, width, round);
                // 0 and 5 are the two details; 3 stands for every form that gives none.
                for (const int32_t form : {0, 5, 3}) {
                    SCOPED_TRACE("form " + std::to_string(form));
                    expectSameLine(
                        width, [&](int32_t* out) { vapcVerticalLine(in.h, form, out, width); },
                        [&](int32_t* out) { vapcVerticalLineReference(in.h, form, out, width); });
                }
                expectSameLine(
                    width, [&](int32_t* out) { vapcSmoothLine(in.h[0], out, width); },
                    [&](int32_t* out) { vapcSmoothLineReference(in.h[0], out, width); });
            }
        }
    });
}

TEST(ApertureFiltersTest, BandFiltersMatchPlainFormsOnEveryTarget) {
    testing::forEachSimdTarget([] {
        std::mt19937 random(71);
        // Bounds are inclusive: sixteen mixes, covering zero and both signs.
        std::uniform_int_distribution<int32_t> mixes(-8, 7);
        for (const int width : kWidths) {
            for (int round = 0; round < kRounds; ++round) {
                SCOPED_TRACE("width " + std::to_string(width) + " round " + std::to_string(round));
                const SevenRows in(random, width, round);
                for (const int32_t form : {0, 1, 2, 3}) {
                    SCOPED_TRACE("vertical form " + std::to_string(form));
                    expectSameLine(
                        width,
                        [&](int32_t* out) {
                            // The result must be true for forms 0 to 2 and false for 3. The line
                            // is compared in either case, so after false it must still hold what
                            // the plain form leaves there.
                            EXPECT_EQ(rapcVerticalLine(in.h, form, out, width), form <= 2);
                        },
                        [&](int32_t* out) { rapcVerticalLineReference(in.h, form, out, width); });
                }
                for (const int32_t form : {0, 1, 2, 3}) {
                    for (const bool scaleEdges : {false, true}) {
                        SCOPED_TRACE("horizontal form " + std::to_string(form) +
                                     (scaleEdges ? " scaled" : ""));
                        expectSameLine(
                            width,
                            [&](int32_t* out) {
                                // Here form 1 is the one that must return false, with or without
                                // edge scaling, unlike the vertical filter, where it is form 3.
                                EXPECT_EQ(rapcHorizontalLine(in.h[1], form, scaleEdges, out, width),
                                          form != 1);
                            },
                            [&](int32_t* out) {
                                rapcHorizontalLineReference(in.h[1], form, scaleEdges, out, width);
                            });
                    }
                }
                expectSameLine(
                    width, [&](int32_t* out) { rapcCentreLine(in.h, out, width); },
                    [&](int32_t* out) { rapcCentreLineReference(in.h, out, width); });
                // One mix is drawn per width and round, so a target sees 10 * 4 = 40 draws.
                const int32_t mix = mixes(random);
                SCOPED_TRACE("mix " + std::to_string(mix));
                // The mix works in place on port 0.
                expectSameLine(
                    width,
                    [&](int32_t* out) {
                        // The copy replaces the -7 filling, because the mix reads its output line
                        // as an input. Both lambdas copy the same row 2, which keeps the starting
                        // contents equal and separate from rows 0 and 1.
                        std::copy(in.rows[2].begin(), in.rows[2].end(), out);
                        rapcMixLine(in.h[0], in.h[1], mix, out, width);
                    },
                    [&](int32_t* out) {
                        std::copy(in.rows[2].begin(), in.rows[2].end(), out);
                        rapcMixLineReference(in.h[0], in.h[1], mix, out, width);
                    });
            }
        }
    });
}

}  // namespace
}  // namespace rawmill
