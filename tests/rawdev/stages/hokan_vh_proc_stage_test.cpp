/*
 * Checks the four-plane colour interpolation from its single passes up to the connected stage. The
 * vertical and horizontal passes are compared with scalar versions in namespace plain on each SIMD
 * target. HokanRig then feeds the stage computed samples and a computed measure, so that flat,
 * linear and two-green patterns have outputs that can be worked out by hand. The vertical pass
 * doubles the sample level and the horizontal pass doubles it again, which is why the expected
 * values are four times the input.
 */
#include "stages/hokan_vh_proc_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "pipeline/develop_state.h"
#include "pipeline/stage_kinds.h"
#include "rawdev/simd_targets.h"
#include "rawmill/rawmill.h"
#include "stage_test_support.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

using testing::DevelopStateGuard;
using testing::lineAt;
using testing::LineSource;
using testing::plane;

using Plane = std::function<int32_t(int32_t line, int32_t x)>;

// The sources are declared before the stage, so they are built before it and destroyed after it.
// The stage is connected to the addresses of these members, so a rig has to stay where it was
// constructed.
struct HokanRig {
    LineSource balance;
    LineSource measure;
    HokanVHProcStage stage;

    HokanRig(int32_t width, Plane samples, Plane vhDiff)
        : balance(kind::kWhiteBalance, 1, width, plane(std::move(samples))),
          measure(kind::kVHDiff, 1, width, plane(std::move(vhDiff))),
          stage(" hokan VH Proc ", width, 16, testState()) {
        EXPECT_EQ(stage.connect(&balance), RESULT_OK);
        EXPECT_EQ(stage.connect(&measure), RESULT_OK);
        EXPECT_EQ(stage.require(2),
                  RESULT_OK);  // lines -1..1 around the primed line: both parities
    }
};

// The passes written pair by pair, as the formulas read: the reference for the vector forms.
namespace plain {

// Splits one line into four planes, each filled in every other column. A colour on this line is
// doubled and one on the neighbouring lines is the sum of the samples above and below, so both
// come out at twice the sample level without a division: a flat 700 gives 1400 either way.
void hokanVerticalLine(const int32_t* above, const int32_t* centre, const int32_t* below,
                       int32_t width, bool oddLine, int32_t* const planes[4]) {
    int32_t* p0 = planes[0];
    int32_t* p1 = planes[1];
    int32_t* p2 = planes[2];
    int32_t* p3 = planes[3];
    // On an even line red and G1 are on this line, G2 and blue above and below; the reverse on
    // an odd line.
    int32_t* evenHere = oddLine ? p2 : p0;
    int32_t* evenAround = oddLine ? p0 : p2;
    int32_t* oddHere = oddLine ? p3 : p1;
    int32_t* oddAround = oddLine ? p1 : p3;
    for (int32_t x = 0; x + 1 < width; x += 2) {
        evenHere[x] = 2 * centre[x];
        evenAround[x] = above[x] + below[x];
        oddHere[x + 1] = 2 * centre[x + 1];
        oddAround[x + 1] = above[x + 1] + below[x + 1];
        // The columns a plane has no samples for are set to 0 rather than left alone, since the
        // comparison covers whole planes.
        p1[x] = 0;
        p3[x] = 0;
        p0[x + 1] = 0;
        p2[x + 1] = 0;
    }
}

// Fills the odd columns of a plane that has values in the even ones. A known column is doubled and
// a gap gets the sum of its two neighbours, so a flat 1400 becomes 2800 throughout. The width must
// be even.
void spreadEvenColumns(const int32_t* orig, int32_t width, int32_t* out) {
    for (int32_t x = 0; x + 3 < width; x += 2) {
        out[x] = 2 * orig[x];
        out[x + 1] = orig[x] + orig[x + 2];
    }
    // The last column has no right neighbour, so it repeats the doubled value of column width - 2.
    // The loop stops before this pair because it would read orig[width].
    out[width - 2] = 2 * orig[width - 2];
    out[width - 1] = 2 * orig[width - 2];
}

// The mirror image for planes with values in the odd columns: here column 0 is the one that lacks
// a neighbour, and it repeats column 1.
void spreadOddColumns(const int32_t* orig, int32_t width, int32_t* out) {
    out[0] = 2 * orig[1];
    out[1] = 2 * orig[1];
    for (int32_t x = 2; x + 1 < width; x += 2) {
        out[x] = orig[x - 1] + orig[x + 1];
        out[x + 1] = 2 * orig[x + 1];
    }
}

}  // namespace plain

TEST(HokanVHProcStageTest, PassesMatchThePairByPairFormOnEveryTarget) {
    testing::forEachSimdTarget([] {
        // The generator is created inside the lambda with a fixed seed, so each target works on
        // the same lines and a failure can be repeated.
        std::mt19937 random(23);
        std::uniform_int_distribution<int32_t> value(-(1 << 21), 4095);
        const auto randomLine = [&](int32_t width) {
            std::vector<int32_t> line(static_cast<size_t>(width));
            for (int32_t& v : line) {
                v = value(random);
            }
            return line;
        };
        // The small widths make lines shorter than, equal to and just longer than common vector
        // lengths, so both the vector loop and the leftover columns are exercised.
        for (const int32_t width : {4, 6, 8, 10, 12, 14, 38, 3152}) {
            const std::vector<int32_t> above = randomLine(width);
            const std::vector<int32_t> centre = randomLine(width);
            const std::vector<int32_t> below = randomLine(width);
            for (const bool oddLine : {false, true}) {
                // The two sets start with different fill values, so a column that neither version
                // writes still fails the comparison.
                std::vector<std::vector<int32_t>> fast(4, std::vector<int32_t>(width, -1));
                std::vector<std::vector<int32_t>> reference(4, std::vector<int32_t>(width, -2));
                int32_t* const fastPlanes[4] = {fast[0].data(), fast[1].data(), fast[2].data(),
                                                fast[3].data()};
                int32_t* const referencePlanes[4] = {reference[0].data(), reference[1].data(),
                                                     reference[2].data(), reference[3].data()};
                hokanVerticalLine(above.data(), centre.data(), below.data(), width, oddLine,
                                  fastPlanes);
                plain::hokanVerticalLine(above.data(), centre.data(), below.data(), width, oddLine,
                                         referencePlanes);
                ASSERT_EQ(fast, reference) << "vertical, width " << width << " odd " << oddLine;
            }
            std::vector<int32_t> fast(static_cast<size_t>(width));
            std::vector<int32_t> reference(static_cast<size_t>(width));
            spreadEvenColumns(centre.data(), width, fast.data());
            plain::spreadEvenColumns(centre.data(), width, reference.data());
            ASSERT_EQ(fast, reference) << "even columns, width " << width;
            spreadOddColumns(centre.data(), width, fast.data());
            plain::spreadOddColumns(centre.data(), width, reference.data());
            ASSERT_EQ(fast, reference) << "odd columns, width " << width;
        }
    });
}

// A measure of 0 is not below -0, so the greens stay where they are; with equal greens an exchange
// would not show anyway.
TEST(HokanVHProcStageTest, FlatPlaneGivesFourTimesTheValueInEveryPlane) {
    DevelopStateGuard guard;
    testState().interpolationParams[1] = 0;
    HokanRig rig(
        8, [](int32_t, int32_t) { return 700; }, [](int32_t, int32_t) { return 0; });
    ASSERT_EQ(rig.stage.prime(4), RESULT_OK);
    for (int32_t o = -1; o <= 1; ++o) {
        for (int32_t port = 0; port < 4; ++port) {
            EXPECT_EQ(lineAt(rig.stage, o, port), std::vector<int32_t>(8, 2800))
                << "offset " << o << " port " << port;
        }
    }
}

TEST(HokanVHProcStageTest, LinearPlaneIsInterpolatedExactlyAwayFromTheEdges) {
    DevelopStateGuard guard;
    testState().interpolationParams[1] = 0;
    const int32_t width = 10;
    const auto f = [](int32_t line, int32_t x) { return 1000 + 6 * x - 4 * line; };
    HokanRig rig(width, f, [](int32_t, int32_t) { return 0; });
    ASSERT_EQ(rig.stage.prime(7), RESULT_OK);
    for (int32_t o = -1; o <= 1; ++o) {
        const int32_t line = 7 + o;
        for (int32_t port = 0; port < 4; ++port) {
            const std::vector<int32_t> out = lineAt(rig.stage, o, port);
            ASSERT_EQ(out.size(), static_cast<size_t>(width));
            const bool valuesInOddColumns = port == 1 || port == 3;
            for (int32_t x = 0; x < width; ++x) {
                // The first column of the odd-column planes repeats column 1; the last column of
                // the even-column planes repeats column W - 2.
                int32_t source = x;
                if (valuesInOddColumns && x == 0) {
                    source = 1;
                } else if (!valuesInOddColumns && x == width - 1) {
                    source = width - 2;
                }
                EXPECT_EQ(out[static_cast<size_t>(x)], 4 * f(line, source))
                    << "line " << line << " port " << port << " column " << x;
            }
        }
    }
}

TEST(HokanVHProcStageTest, GreensAreExchangedWhereTheMeasureIsBelowMinusThreshold) {
    // G1 sites 100, G2 sites 300, red and blue 0: the green planes are 400 and 1200 before the
    // exchange. The measure runs x - 5 along every line.
    const auto sites = [](int32_t line, int32_t x) {
        const bool oddLine = (line & 1) != 0;
        const bool oddColumn = (x & 1) != 0;
        // Equal parities are the red sites (even line, even column) and the blue sites (odd line,
        // odd column). Of the rest, odd columns are G1 and even columns G2.
        if (oddLine == oddColumn) {
            return 0;
        }
        return oddColumn ? 100 : 300;
    };
    // The thresholds move the last exchanged column: 0 exchanges columns 0 to 4, 2 only 0 to 2,
    // and -1 goes up to 5.
    for (const int16_t threshold : {int16_t{0}, int16_t{2}, int16_t{-1}, int16_t{-32768}}) {
        DevelopStateGuard guard;
        testState().interpolationParams[1] = threshold;
        HokanRig rig(10, sites, [](int32_t, int32_t x) { return x - 5; });
        // An odd line, so that offsets and absolute lines have different parities.
        ASSERT_EQ(rig.stage.prime(3), RESULT_OK);
        for (int32_t o = -1; o <= 1; ++o) {
            const std::vector<int32_t> g1 = lineAt(rig.stage, o, 1);
            const std::vector<int32_t> g2 = lineAt(rig.stage, o, 2);
            for (int32_t x = 0; x < 10; ++x) {
                // The comparison is strict, so a measure equal to -threshold leaves the greens
                // alone. The negation is done in int, where -(-32768) is 32768 and every column is
                // exchanged; negated in 16 bits it would not fit.
                const bool exchanged = x - 5 < -threshold;
                EXPECT_EQ(g1[static_cast<size_t>(x)], exchanged ? 1200 : 400)
                    << "T " << threshold << " column " << x;
                EXPECT_EQ(g2[static_cast<size_t>(x)], exchanged ? 400 : 1200)
                    << "T " << threshold << " column " << x;
            }
        }
    }
}

TEST(HokanVHProcStageTest, HorizontalPassesStayInsideTheLine) {
    const std::vector<int32_t> orig{0, 3, 0, 5};
    // The buffer is one element longer than the line. The fifth element must still be -1
    // afterwards, which shows that the passes do not write past width.
    std::vector<int32_t> out(5, -1);
    spreadOddColumns(orig.data(), 4, out.data());
    EXPECT_EQ(out, (std::vector<int32_t>{6, 6, 8, 10, -1}));
    const std::vector<int32_t> evenOrig{3, 0, 5, 0};
    out.assign(5, -1);
    spreadEvenColumns(evenOrig.data(), 4, out.data());
    EXPECT_EQ(out, (std::vector<int32_t>{6, 8, 10, 10, -1}));
}

// A missing input, a failed allocation and an unsupported width are reported by prime, each with
// its own result code. The connections before it succeed in each case.
TEST(HokanVHProcStageTest, RefusesMissingInputsAndUnsupportedWidths) {
    DevelopStateGuard guard;
    LineSource balance(kind::kWhiteBalance, 1, 8, plane([](int32_t, int32_t) { return 1; }));
    LineSource measure(kind::kVHDiff, 1, 8, plane([](int32_t, int32_t) { return 0; }));
    {
        HokanVHProcStage stage(" hokan VH Proc ", 8, 16, testState());
        EXPECT_EQ(stage.kind(), kind::kHokanVHProc);
        EXPECT_EQ(stage.connect(&balance), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_MISSING);
    }
    {
        HokanVHProcStage stage(" hokan VH Proc ", 8, 16, testState());
        EXPECT_EQ(stage.connect(&measure), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_MISSING);
    }
    {
        // Inputs are found by kind, whatever their slots.
        HokanVHProcStage stage(" hokan VH Proc ", 8, 16, testState());
        EXPECT_EQ(stage.connect(&measure), RESULT_OK);
        EXPECT_EQ(stage.connect(&balance), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_OK);
    }
    {
        HokanVHProcStage stage(" hokan VH Proc ", 8, 16, testState());
        EXPECT_EQ(stage.connect(&measure), RESULT_OK);
        EXPECT_EQ(stage.connect(&balance), RESULT_OK);
        // The failure starts after the stage is built and connected, so the error can only come
        // from an allocation made by prime.
        testing::AllocationFailureScope failing;
        EXPECT_EQ(stage.prime(1), RESULT_NO_MEMORY);
    }
    // 7 is refused for being odd, since the passes work on column pairs; 2 is even but below 4,
    // the smallest width used with the passes above.
    for (const int32_t width : {7, 2}) {
        LineSource b(kind::kWhiteBalance, 1, width, plane([](int32_t, int32_t) { return 1; }));
        LineSource m(kind::kVHDiff, 1, width, plane([](int32_t, int32_t) { return 0; }));
        HokanVHProcStage stage(" hokan VH Proc ", width, 16, testState());
        EXPECT_EQ(stage.connect(&b), RESULT_OK);
        EXPECT_EQ(stage.connect(&m), RESULT_OK);
        EXPECT_EQ(stage.prime(0), RESULT_BAD_PARAMETER) << "width " << width;
    }
}

}  // namespace
}  // namespace rawmill
