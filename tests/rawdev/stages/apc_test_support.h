// Shared set-up of the aperture-stage tests: a clean DevelopState and seven-line impulses.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "pipeline/develop_state.h"
#include "support/test_state.h"

namespace rawmill::testing {

// Each test starts from a zeroed test state and leaves it as it found it.
class DevelopStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = testState();
        std::memset(&testState(), 0, sizeof(DevelopState));
    }
    void TearDown() override { testState() = saved_; }

    static int16_t* apertureWords() { return testState().apertureParams; }

  private:
    DevelopState saved_{};
};

// Seven lines of `width` samples, all zero but `value` at line `at` (0..6, offset at - 3).
struct SevenLineImpulse {
    std::array<std::vector<int32_t>, 7> storage;
    const int32_t* lines[7];

    SevenLineImpulse(int width, int at, int32_t value) {
        for (int j = 0; j < 7; ++j) {
            storage[j].assign(width, j == at ? value : 0);
            lines[j] = storage[j].data();
        }
    }
};

}  // namespace rawmill::testing
