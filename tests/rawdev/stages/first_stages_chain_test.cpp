// The first stages wired as the assembled pipeline wires them, from a memory work buffer to the
// chroma median: stepping line by line from the top must give exactly what a graph primed
// directly at a line computes, which checks windows, offsets and row parity across all stages.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "buffers/work_buffer.h"
#include "stage_test_support.h"
#include "stages/hokan_vh_proc_stage.h"
#include "stages/interpolation_stage.h"
#include "stages/median_crcb_stage.h"
#include "stages/source_stream_reader.h"
#include "stages/vhdiff_stage.h"
#include "stages/white_balance_stage.h"
#include "support/line_source.h"
#include "support/test_state.h"

namespace rawmill {
namespace {

using testing::DevelopStateGuard;
using testing::lineAt;

constexpr int32_t kWidth = 24;
constexpr int32_t kHeight = 240;

// Stands in for the later stages: reads the median and the bilinear planes one line at a time.
class Sink final : public Component {
  public:
    Sink() : Component("sink", 1, kWidth, 4, 1) { setKind(99); }
    // Produces nothing itself: the tests read the lines straight from the stages, and the sink
    // only drives prime() and step() through the graph.
    int32_t process(int32_t, int32_t) override { return 0; }
};

// Owns the whole graph for one run. Each consumer is connected to its producers: the balance stage
// feeds the difference, hokan and interpolation stages, the differences also feed the last two,
// and the interpolation feeds the median. Members are declared from source to sink, so they are
// destroyed in the opposite order. The work buffer is only borrowed and has to outlive the chain.
struct Chain {
    SourceStreamReader reader;
    WhiteBalanceStage balance{"White Balance", kWidth, kHeight, testState()};
    HokanVHProcStage hokan{" hokan VH Proc ", kWidth, kHeight, testState()};
    VHDiffStage vhDiff{"VHDiff", kWidth, kHeight};
    InterpolationStage interpolation{"補間回路", kWidth, kHeight, testState()};
    MedianCrCbStage median{"Median CrCb", kWidth, kHeight, 1};
    Sink sink;

    explicit Chain(WorkBuffer* store)
        : reader("Source Stream Reader", store, kWidth, kHeight, 0, kHeight - 1) {
        EXPECT_EQ(balance.setExposureShift(3), RESULT_OK);
        EXPECT_EQ(sink.connect(&median), RESULT_OK);
        EXPECT_EQ(sink.connect(&hokan), RESULT_OK);
        EXPECT_EQ(median.connect(&interpolation), RESULT_OK);
        EXPECT_EQ(interpolation.connect(&vhDiff), RESULT_OK);
        EXPECT_EQ(interpolation.connect(&balance), RESULT_OK);
        EXPECT_EQ(hokan.connect(&balance), RESULT_OK);
        EXPECT_EQ(hokan.connect(&vhDiff), RESULT_OK);
        EXPECT_EQ(vhDiff.connect(&balance), RESULT_OK);
        EXPECT_EQ(balance.connect(&reader), RESULT_OK);
        // The depth the later stages ask of the median (matrix and chroma stages).
        EXPECT_EQ(sink.require(12), RESULT_OK);
    }

    // Everything the sink can read at offset 0.
    std::vector<std::vector<int32_t>> outputs() {
        // Gathers copies, so a result stays valid when the graph moves on. The order is fixed: two
        // median planes, four from the hokan stage, then the interpolation planes. An index in a
        // failed comparison can be traced back to its stage that way.
        std::vector<std::vector<int32_t>> all;
        for (int32_t port = 0; port < 2; ++port) {
            all.push_back(lineAt(median, 0, port));
        }
        for (int32_t port = 0; port < 4; ++port) {
            all.push_back(lineAt(hokan, 0, port));
        }
        for (int32_t port = 0; port < kInterpolationPlanes; ++port) {
            all.push_back(lineAt(interpolation, 0, port));
        }
        return all;
    }
};

TEST(FirstStagesChainTest, SteppingMatchesPrimingAtEveryLine) {
    DevelopStateGuard guard;
    DevelopState& state = testState();
    // The parameters are in place before any chain exists and stay the same for the whole test, so
    // the stepped and the directly primed graphs work from identical settings.
    state.gainsValid = 1;
    state.whiteBalanceGains[0] = 1800;
    state.whiteBalanceGains[1] = 1024;
    state.whiteBalanceGains[2] = 1060;
    state.whiteBalanceGains[3] = 1400;
    state.interpolationSelect = 1;
    state.interpolationParams[1] = 30;
    state.interpolationParams[5] = 3;
    state.interpolationParams[6] = 10;
    state.interpolationParams[7] = 0;

    // Edges, gradients and noise, in 12-bit sensor units.
    const uint32_t bytes = kWidth * kHeight * 2;
    WorkBuffer* store = createMemoryBuffer(bytes, PROGRESS_NONE, nullptr);
    ASSERT_NE(store, nullptr);
    std::mt19937 random(77);
    std::vector<uint16_t> plane(static_cast<size_t>(kWidth) * kHeight);
    for (int32_t line = 0; line < kHeight; ++line) {
        for (int32_t x = 0; x < kWidth; ++x) {
            // Blocks of 5 columns by 9 lines alternate between two levels. Both sizes are odd, so
            // edges fall on even and odd rows and columns alike. The largest possible sample is
            // 1500 + 6 * 239 + 299 = 3233, which stays below 4096.
            const int32_t edge = ((x / 5 + line / 9) & 1) != 0 ? 1500 : 200;
            plane[static_cast<size_t>(line) * kWidth + static_cast<size_t>(x)] =
                static_cast<uint16_t>(edge + 6 * line + static_cast<int32_t>(random() % 300));
        }
    }
    std::memcpy(bufferData(store), plane.data(), bytes);

    std::map<int32_t, std::vector<std::vector<int32_t>>> stepped;
    {
        // One chain walks through all 240 lines without a gap and records what it shows at each.
        // Its scope ends before the comparison chains are built, so none of its state can reach
        // them; only the buffer is shared.
        Chain chain(store);
        ASSERT_EQ(chain.sink.prime(0), RESULT_OK);
        stepped[0] = chain.outputs();
        for (int32_t line = 1; line < kHeight; ++line) {
            ASSERT_EQ(chain.sink.step(line), RESULT_OK) << "line " << line;
            stepped[line] = chain.outputs();
        }
        // The depth of 12 asked of the median grows on the way up, as each stage adds the lines
        // its own window needs: 14 at the interpolation, 18 at the differences and 22 at the
        // reader.
        EXPECT_EQ(chain.reader.history(), 22);
        EXPECT_EQ(chain.vhDiff.history(), 18);
        EXPECT_EQ(chain.interpolation.history(), 14);
        EXPECT_EQ(chain.median.history(), 12);
    }
    // The lines cover the start, the point where the 12-line depth is first filled, the middle and
    // the last two lines, with even and odd rows among them. A new chain for each line means that
    // nothing is left over from an earlier position.
    for (const int32_t line : {0, 1, 11, 12, 100, 178, 189, 229, kHeight - 2, kHeight - 1}) {
        Chain chain(store);
        ASSERT_EQ(chain.sink.prime(line), RESULT_OK);
        EXPECT_EQ(chain.outputs(), stepped[line]) << "line " << line;
    }
    // Comes after the last chain is gone, because every chain reads its samples from this buffer.
    releaseMemoryBuffer(store, 1);
}

// Extreme gains and parameter words: products wrap, values stay defined, no stage fails.
TEST(FirstStagesChainTest, ExtremeParametersRunThrough) {
    DevelopStateGuard guard;
    const uint32_t bytes = kWidth * kHeight * 2;
    WorkBuffer* store = createMemoryBuffer(bytes, PROGRESS_NONE, nullptr);
    ASSERT_NE(store, nullptr);
    std::mt19937 random(3);
    // Random bytes fill all 16 bits of each sample, well beyond the 12-bit values of the test
    // above.
    for (uint32_t i = 0; i < bytes; ++i) {
        bufferData(store)[i] = static_cast<uint8_t>(random());
    }
    struct Parameters {
        int32_t gains[4];
        int16_t threshold, shift, start, mode;
    };
    // Each row joins extreme gains with other values for interpolation words 1, 5, 6 and 7. A new
    // chain is built per row, after the state is written, so no line computed with the previous
    // parameters remains.
    for (const Parameters& p :
         {Parameters{{INT32_MIN, INT32_MAX, -1, 65536}, -32768, 0, 0, 0},
          Parameters{{INT32_MAX, INT32_MIN, 1 << 20, -(1 << 20)}, 32767, 8, -1, 1},
          Parameters{{-1024, -1024, -1024, -1024}, 0, 3, 255, 0}}) {
        DevelopState& state = testState();
        state.gainsValid = 1;
        for (int i = 0; i < 4; ++i) {
            state.whiteBalanceGains[i] = p.gains[i];
        }
        state.interpolationSelect = -1;
        state.interpolationParams[1] = p.threshold;
        state.interpolationParams[5] = p.shift;
        state.interpolationParams[6] = p.start;
        state.interpolationParams[7] = p.mode;
        Chain chain(store);
        ASSERT_EQ(chain.sink.prime(0), RESULT_OK);
        for (int32_t line = 1; line < kHeight; ++line) {
            ASSERT_EQ(chain.sink.step(line), RESULT_OK) << "line " << line;
        }
        // The adaptive planes stay inside 16 bits whatever comes in.
        for (const int32_t port : {5, 6}) {
            // The ranges are read once per row of parameters, after the last step; the lines
            // before that are checked only for their result codes.
            for (const int32_t v : lineAt(chain.interpolation, 0, port)) {
                EXPECT_GE(v, -32768);
                EXPECT_LE(v, 32767);
            }
        }
    }
    releaseMemoryBuffer(store, 1);
}

}  // namespace
}  // namespace rawmill
