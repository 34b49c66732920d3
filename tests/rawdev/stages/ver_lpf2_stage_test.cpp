/*
 * Checks that this vertical low-pass stage takes its kernel code from filter word 13, not word 12,
 * and reports its own kind and kernel height.
 */
#include "stages/ver_lpf2_stage.h"

#include <gtest/gtest.h>

#include "pipeline/stage_kinds.h"
#include "stage_test_support.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

using testing::CleanState;
using testing::flat;
using testing::lineAt;
using testing::LineSource;

// The first two cases put a valid code in just one of the words: with 10 in word 13 prime
// succeeds, with 10 in word 12 it returns 96. A flat 9 comes out as 36, a gain of 4.
TEST(VerLpf2Test, ChoosesItsKernelByItsOwnFilterWord) {
    CleanState clean;
    struct Case {
        int16_t word12;
        int16_t word13;
        int32_t result;
    };
    for (const Case& k : {Case{0, 10, 0}, Case{10, 0, 96}, Case{58, 58, 0}}) {
        testState().filterParams[12] = k.word12;
        testState().filterParams[13] = k.word13;
        LineSource feed(kind::kWhiteBalance, 1, 6, flat(9));
        VerLpf2Stage stage(stage_name::kVerLpf2, 6, 10, testState());
        EXPECT_EQ(stage.connect(&feed), RESULT_OK);
        ASSERT_EQ(stage.prime(0), k.result) << k.word12 << "/" << k.word13;
        if (k.result == 0) {
            EXPECT_EQ(lineAt(stage, 0, 0), std::vector<int32_t>(6, 36));
        }
    }
}

// Literal numbers pin the kind code, so renumbering the constant would fail here.
TEST(VerLpf2Test, IdentifiesItself) {
    VerLpf2Stage stage(stage_name::kVerLpf2, 4, 4, testState());
    EXPECT_EQ(stage.kind(), 38);
    EXPECT_EQ(stage.kernelLines(), 7);
}

}  // namespace
}  // namespace rawmill
