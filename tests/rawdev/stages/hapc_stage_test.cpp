#include "stages/hapc_stage.h"

#include <gtest/gtest.h>

#include <vector>

#include "apc_test_support.h"
#include "pipeline/stage_kinds.h"
#include "rawmill/rawmill.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

struct Detail {
    std::vector<int32_t> wide, narrow;
};

// Both outputs start at 99, so a column the filter fails to write shows up wherever a test expects
// 0.
Detail detailOf(const std::vector<int32_t>& y) {
    const int w = static_cast<int>(y.size());
    Detail d{std::vector<int32_t>(w, 99), std::vector<int32_t>(w, 99)};
    hapcDetailLine(y.data(), d.wide.data(), d.narrow.data(), w);
    return d;
}

// The narrow filter is (2c - c+-2) / 4: the impulse of 16 gives 32 / 4 = 8 in its own column and
// -16 / 4 = -4 two columns away.
TEST(HApcDetailTest, ImpulseResponses) {
    std::vector<int32_t> y(13, 0);
    y[6] = 16;
    const Detail d = detailOf(y);
    // Wide: taps -1, -4, -1... from ((2c - c+-2) 4 + c+-3 - c+-1) / 16.
    EXPECT_EQ(d.wide, (std::vector<int32_t>{0, 0, 0, 1, -4, -1, 8, -1, -4, 1, 0, 0, 0}));
    EXPECT_EQ(d.narrow, (std::vector<int32_t>{0, 0, 0, 0, -4, 0, 8, 0, -4, 0, 0, 0, 0}));
}

TEST(HApcDetailTest, DivisionsTruncateTowardZero) {
    std::vector<int32_t> y(13, 0);
    y[6] = 1;
    const Detail d = detailOf(y);
    // -4 / 16 and -1 / 4 are 0 (shifts would give -1).
    EXPECT_EQ(d.wide[4], 0);
    EXPECT_EQ(d.narrow[4], 0);
    EXPECT_EQ(d.wide[6], 0);  // 8 / 16
}

TEST(HApcDetailTest, EdgeColumnsAndTheNearestSampleOutside) {
    std::vector<int32_t> y(12, 0);
    y[0] = 16;
    y[11] = 16;
    const Detail d = detailOf(y);
    // Column 2: Y[-1] is taken as Y[0]: ((0 - 0 - 16) 4 + 16 + 0 - 0 - 0) / 16 = -3.
    EXPECT_EQ(d.wide[2], -3);
    EXPECT_EQ(d.wide[9], -3);  // column W-3, mirrored
    for (int x : {0, 1, 10, 11}) {
        EXPECT_EQ(d.wide[x], 0) << x;
    }
    // The narrow filter blanks three columns at each end, one more than the wide one. Computed,
    // column 2 would be -16 / 4 = -4 here.
    for (int x : {0, 1, 2, 9, 10, 11}) {
        EXPECT_EQ(d.narrow[x], 0) << x;
    }
}

// Up to width 4 the two blank columns at each end cover the whole line. From width 5 on, columns 2
// to w - 3 hold real detail and are not compared.
TEST(HApcDetailTest, NarrowLinesStayInside) {
    for (int w = 1; w <= 7; ++w) {
        std::vector<int32_t> y(w);
        for (int x = 0; x < w; ++x) {
            y[x] = 100 * (x + 1);
        }
        const Detail d = detailOf(y);
        for (int x = 0; x < w; ++x) {
            if (x < 2 || x > w - 3) {
                EXPECT_EQ(d.wide[x], 0) << "width " << w << " column " << x;
            }
        }
    }
}

using HApcStageTest = testing::DevelopStateTest;

TEST_F(HApcStageTest, OffWhenDisabledOrStandardProcessing) {
    struct Case {
        bool enabled;
        int16_t processingMode;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        testState().processingMode = c.processingMode;
        // The samples vary with x, so the detail is not zero and a zero output can only mean that
        // the stage is off.
        testing::LineSource mix(kind::kYMix, 3, 16,
                                [](int32_t, int32_t, int32_t x) { return (x % 3) * 5000; });
        testing::LineSource levels(kind::kBCApc, 2, 16, testing::flat(0));
        HApcStage stage("H-APC Procs", 16, 4, testState());
        stage.setEnabled(c.enabled);
        EXPECT_EQ(stage.connect(&mix), RESULT_OK);
        EXPECT_EQ(stage.connect(&levels), RESULT_OK);
        ASSERT_EQ(stage.prime(0), RESULT_OK);
        for (int port = 0; port < 2; ++port) {
            for (int x = 0; x < 16; ++x) {
                EXPECT_EQ(stage.outputLine(0, port)[x], 0);
            }
        }
    }
}

TEST_F(HApcStageTest, CoresBothPortsWithTheirOwnBlocks) {
    // Port 0 block: identity-like table (b2 = 512 knees, slope 16: T[i] = i); port 1: T[i] = i/2.
    int16_t* words = apertureWords();
    const int16_t wide[8] = {0, 16, 512, 0, 0, 512, 0, 0};
    const int16_t narrow[8] = {0, 8, 512, 0, 0, 512, 0, 0};
    std::copy(wide, wide + 8, words + 10);
    std::copy(narrow, narrow + 8, words + 18);
    // Only port 1 carries the impulse, so a stage reading its samples from another port would
    // output 0.
    testing::LineSource mix(kind::kYMix, 3, 13, [](int32_t, int32_t port, int32_t x) {
        return port == 1 && x == 6 ? 1600 : 0;
    });
    testing::LineSource levels(kind::kBCApc, 2, 13, testing::flat(0));
    HApcStage stage("H-APC Procs", 13, 4, testState());
    EXPECT_EQ(stage.connect(&mix), RESULT_OK);
    EXPECT_EQ(stage.connect(&levels), RESULT_OK);
    ASSERT_EQ(stage.prime(0), RESULT_OK);
    // Wide detail 800, divisor 4: T[200] = 200. Narrow 800 / 4 = 200: T[200] = 100.
    EXPECT_EQ(stage.outputLine(0, 0)[6], 200);
    EXPECT_EQ(stage.outputLine(0, 1)[6], 100);
    EXPECT_EQ(stage.outputLine(0, 0)[4], -100);  // -400 / 4
    EXPECT_EQ(stage.outputLine(0, 1)[4], -50);
}

// With the kBCApc source left out, connecting still succeeds; it is prime that refuses.
TEST_F(HApcStageTest, MissingInputGives96) {
    testing::LineSource mix(kind::kYMix, 3, 8, testing::flat(0));
    HApcStage stage("H-APC Procs", 8, 4, testState());
    EXPECT_EQ(stage.connect(&mix), RESULT_OK);
    EXPECT_EQ(stage.prime(0), RESULT_BAD_PARAMETER);
}

}  // namespace
}  // namespace rawmill
