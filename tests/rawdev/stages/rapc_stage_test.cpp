/*
 * Checks the arithmetic of RApcStage in two layers. The line functions come first: vertical and
 * horizontal filters chosen by a form number, a fixed three-tap centre line and a mix of three
 * planes, fed with impulses or small values whose results can be worked out by hand. The fixture
 * then runs the stage itself on LineSource inputs, with its settings written into the aperture
 * words before prime. The filter gains link the two layers: away from the line ends each form has
 * gain 4 and the centre line has 16, so that flat areas cancel.
 */
#include "stages/rapc_stage.h"

#include <gtest/gtest.h>

#include <vector>

#include "apc_test_support.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

// The seven responses of each form add up to 64, four times the impulse of 16; form 2, for
// example, gives 4 + 16 + 24 + 16 + 4. A change to one weight must be balanced by another, or flat
// areas no longer cancel in the stage.
TEST(RApcVerticalTest, TapWeightsOfEveryForm) {
    struct Case {
        int32_t form;
        int32_t expected[7];  // response to 16 at offsets -3..+3
    };
    const Case cases[] = {
        {2, {0, 4, 16, 24, 16, 4, 0}},
        {1, {1, 6, 15, 20, 15, 6, 1}},
        {0, {-1, 2, 17, 28, 17, 2, -1}},
    };
    for (const Case& c : cases) {
        for (int at = 0; at < 7; ++at) {
            testing::SevenLineImpulse h(3, at, 16);
            // 99 is not among the expected responses, so an output that was not written shows up.
            std::vector<int32_t> out(3, 99);
            ASSERT_TRUE(rapcVerticalLine(h.lines, c.form, out.data(), 3));
            EXPECT_EQ(out[1], c.expected[at]) << "form " << c.form << " offset " << at - 3;
        }
    }
    // An unknown form returns false and leaves the output as it was.
    testing::SevenLineImpulse h(3, 3, 16);
    std::vector<int32_t> out(3, 99);
    EXPECT_FALSE(rapcVerticalLine(h.lines, 3, out.data(), 3));
    EXPECT_EQ(out[1], 99);
}

TEST(RApcCentreTest, ThreeTapsTimesFour) {
    // Only indices 2 to 4 count, the centre line and its two neighbours. The weights 4, 8 and 4
    // add up to 16, the product of a vertical and a horizontal gain of 4.
    for (int at = 0; at < 7; ++at) {
        testing::SevenLineImpulse h(2, at, 1);
        std::vector<int32_t> out(2);
        rapcCentreLine(h.lines, out.data(), 2);
        const int32_t expected[7] = {0, 0, 4, 8, 4, 0, 0};
        EXPECT_EQ(out[0], expected[at]) << at;
    }
}

// Expects the form to be accepted, so refused forms are tested by calling rapcHorizontalLine
// directly.
std::vector<int32_t> horizontal(const std::vector<int32_t>& v, int32_t form, bool scaleEdges) {
    std::vector<int32_t> out(v.size(), 99);
    EXPECT_TRUE(
        rapcHorizontalLine(v.data(), form, scaleEdges, out.data(), static_cast<int>(v.size())));
    return out;
}

TEST(RApcHorizontalTest, ImpulseResponsesAndEdges) {
    // With the impulse in the middle of nine columns, even the five-tap forms 2 and 3 respond only
    // in columns 2 to 6, clear of the edge columns. Each response adds up to 64, a gain of 4.
    const std::vector<int32_t> impulse{0, 0, 0, 0, 16, 0, 0, 0, 0};
    EXPECT_EQ(horizontal(impulse, 0, false), (std::vector<int32_t>{0, 0, 0, 16, 32, 16, 0, 0, 0}));
    EXPECT_EQ(horizontal(impulse, 3, false), (std::vector<int32_t>{0, 0, 4, 16, 24, 16, 4, 0, 0}));
    EXPECT_EQ(horizontal(impulse, 2, false),
              (std::vector<int32_t>{0, 0, -4, 16, 40, 16, -4, 0, 0}));

    const std::vector<int32_t> ends{5, 3, 0, 0, 0, 0, 0, 7, 1};
    // Form 0 edges: 2 (v0 + v1) and 2 (v[W-2] + v[W-1]).
    const auto f0 = horizontal(ends, 0, false);
    EXPECT_EQ(f0[0], 16);
    EXPECT_EQ(f0[8], 16);
    // Forms 3 and 2 keep columns 0, 1, W-2, W-1; form 2 of port 1 multiplies them by 4.
    for (int32_t form : {2, 3}) {
        const auto kept = horizontal(ends, form, false);
        EXPECT_EQ(kept[0], 5);
        EXPECT_EQ(kept[1], 3);
        EXPECT_EQ(kept[7], 7);
        EXPECT_EQ(kept[8], 1);
    }
    // The factor 4 brings the kept columns to the gain of the filtered ones: 5 becomes 20 and 7
    // becomes 28.
    const auto scaled = horizontal(ends, 2, true);
    EXPECT_EQ(scaled[0], 20);
    EXPECT_EQ(scaled[1], 12);
    EXPECT_EQ(scaled[7], 28);
    EXPECT_EQ(scaled[8], 4);
    EXPECT_EQ(horizontal(ends, 3, true)[0], 5);  // only form 2 scales
}

TEST(RApcHorizontalTest, OtherFormsAreRefusedAndNarrowLinesStayInside) {
    std::vector<int32_t> v{1, 2, 3}, out(3, 99);
    EXPECT_FALSE(rapcHorizontalLine(v.data(), 1, false, out.data(), 3));
    EXPECT_EQ(out, std::vector<int32_t>(3, 99));
    // Up to a width of 4, columns 0, 1, W-2 and W-1 are the whole line, so forms 2 and 3 have
    // nothing to filter.
    for (int w = 1; w <= 4; ++w) {
        std::vector<int32_t> line(w, 10), result(w);
        for (int32_t form : {0, 2, 3}) {
            EXPECT_TRUE(rapcHorizontalLine(line.data(), form, true, result.data(), w));
        }
    }
    // Form 0 on a single column takes 2 * (10 + 10), which keeps the gain of 4.
    std::vector<int32_t> one{10}, single(1);
    rapcHorizontalLine(one.data(), 0, false, single.data(), 1);
    EXPECT_EQ(single[0], 40);  // the column stands in for its missing neighbour
}

TEST(RApcMixTest, MixOfThreePlanes) {
    const std::vector<int32_t> p1{100, 100}, p2{300, -300};
    struct Case {
        int32_t s;
        int32_t p0;
        int32_t expected;
    };
    // The expected values follow (8 * p2 - (8 - s) * p0 - s * p1) / 8. For s = 4 that is (2400 -
    // 800 - 400) / 8 = 150; for s = 7 and p0 = 1 it is 1699 / 8, cut to 212. The weights of p0 and
    // p1 add up to 8, so three equal planes mix to 0 for any s.
    for (const Case c :
         {Case{0, 200, 300 - 200}, Case{4, 200, (2400 - 800 - 400) / 8},
          Case{-8, 200, (2400 - 3200 + 800) / 8}, Case{7, 1, (2400 - 1 - 700) / 8}}) {
        std::vector<int32_t> p0{c.p0, c.p0};
        // The result replaces p0, so each case starts with a new one.
        rapcMixLine(p1.data(), p2.data(), c.s, p0.data(), 2);
        EXPECT_EQ(p0[0], c.expected) << "s=" << c.s;
    }
    // Negative sums truncate toward zero: (0 - 0 - 1 * 1) / 8 is 0, not -1.
    const std::vector<int32_t> q1{1}, q2{0};
    std::vector<int32_t> q0{0};
    rapcMixLine(q1.data(), q2.data(), 1, q0.data(), 1);
    EXPECT_EQ(q0[0], 0);
}

class RApcStageTest : public testing::DevelopStateTest {
  protected:
    // The base SetUp runs first, so it cannot overwrite the words set here.
    void SetUp() override {
        DevelopStateTest::SetUp();
        setValidWords();
    }

    // Words 5 to 8 are the ones the tests change; InvalidWordsFail calls this again to undo each
    // bad value.
    static void setValidWords() {
        int16_t* words = apertureWords();
        words[5] = 0;
        words[6] = 0;
        words[7] = 0;
        words[8] = 0;
        words[34 + 1] = 16;  // T[i] = i for the band
        words[34 + 2] = 512;
        words[34 + 5] = 512;
    }

    // Runs the stage over a green plane; returns prime's result and port 0 at `column`.
    int32_t run(const testing::Sample& fill, int32_t* value, int column = 6) {
        // Both sources are declared before the stage that reads from them, so they are destroyed
        // after it. Of the 13 columns, the default column 6 is the middle one, away from the edge
        // rules.
        testing::LineSource green(kind::kHPaiNotchLpf, 1, 13, fill);
        testing::LineSource levels(kind::kBCApc, 2, 13, testing::flat(0));
        RApcStage stage("R-APC Procs", 13, 32, testState());
        EXPECT_EQ(stage.connect(&green), RESULT_OK);
        EXPECT_EQ(stage.connect(&levels), RESULT_OK);
        // Port 0 is read whatever prime returns; a test that expects a failure ignores the value.
        const int32_t result = stage.prime(10);
        *value = stage.outputLine(0, 0)[column];
        return result;
    }
};

// On a field of 2500 the centre plane is 2500 * 16 = 40000, and a plane filtered both ways is 2500
// * 4 * 4 = 40000 whatever its forms. Equal planes mix to 0 for any s, so all 81 combinations must
// give 0.
TEST_F(RApcStageTest, FlatFieldHasNoBandDetailWithEveryValidForm) {
    for (int16_t v : {0, 1, 2}) {
        for (int16_t h0 : {0, 2, 3}) {
            for (int16_t h1 : {0, 2, 3}) {
                for (int16_t s : {-8, 0, 7}) {
                    int16_t* words = apertureWords();
                    words[5] = v;
                    words[6] = h0;
                    words[7] = h1;
                    words[8] = s;
                    int32_t value = -1;
                    ASSERT_EQ(run(testing::flat(2500), &value), RESULT_OK);
                    EXPECT_EQ(value, 0) << v << " " << h0 << " " << h1 << " " << s;
                }
            }
        }
    }
}

TEST_F(RApcStageTest, SZeroGivesPortTwoMinusPortZero) {
    // A vertical edge: rows at and below line 10 are bright. With s = 0 the band is the centre
    // three-tap line minus the five-tap line (both gain 16 horizontally with form 0).
    int32_t value = -1;
    // The fill ignores the column, so only the vertical filters see the edge. The five-tap weights
    // 6, 4 and 1 are those that rapcVerticalLine has for form 2, although word 5 is 0 here, so the
    // word is not the form number itself.
    ASSERT_EQ(run([](int32_t line, int32_t, int32_t) { return line >= 10 ? 64 : 0; }, &value),
              RESULT_OK);
    // Port 2: (64 + 128 + 0) * 4 = 768; port 0: (6*64 + 4*64 + 64) / 4 = 176 -> 4 * 176 = 704.
    EXPECT_EQ(value, 768 - 704);
}

TEST_F(RApcStageTest, InvalidWordsFail) {
    struct Case {
        int word;
        int16_t value;
        int32_t expected;
    };
    // A horizontal form that does not exist gives RESULT_BAD_PARAMETER. A bad vertical word, or a
    // word 8 outside -8 to 7, gives RESULT_BAD_TUNING.
    const Case cases[] = {
        {6, 1, RESULT_BAD_PARAMETER}, {7, 4, RESULT_BAD_PARAMETER}, {5, 3, RESULT_BAD_TUNING},
        {8, 8, RESULT_BAD_TUNING},    {8, -9, RESULT_BAD_TUNING},
    };
    for (const Case& c : cases) {
        apertureWords()[c.word] = c.value;
        int32_t value = 0;
        EXPECT_EQ(run(testing::flat(100), &value), c.expected) << c.word << "=" << c.value;
        // Restores the word just changed, so that each case fails for its own word only.
        setValidWords();
    }
}

TEST_F(RApcStageTest, OffOrMissing) {
    apertureWords()[6] = 1;  // would fail if the stage ran
    // Mode 1 switches the stage off: prime succeeds despite the bad word, and port 0 reads 0.
    testState().processingMode = 1;
    int32_t value = -1;
    EXPECT_EQ(run(testing::flat(100), &value), RESULT_OK);
    EXPECT_EQ(value, 0);
    testState().processingMode = 0;
    testing::LineSource levels(kind::kBCApc, 2, 13, testing::flat(0));
    RApcStage stage("R-APC Procs", 13, 32, testState());
    EXPECT_EQ(stage.connect(&levels), RESULT_OK);
    EXPECT_EQ(stage.prime(10), RESULT_BAD_PARAMETER);
}

}  // namespace
}  // namespace rawmill
