// The containers, options and fixture shared by the tests that drive the export as a host does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "caller_streams.h"
#include "rawmill/rawmill.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace rawmill::testing {

// Builds containers and option records for the export tests and makes the call a host would make.
// A mosaic and its properties become container bytes; `develop` hands them to the export through a
// caller's source and collects rows and reports in a caller's destination. Tests deriving from the
// fixture share a watch on the temporary folder, checked after each test body.
inline constexpr uint16_t kWidth = 192;
inline constexpr uint16_t kHeight = 128;

// The writer's default records with the one aperture word the vertical detail stage insists on,
// so that developments with the aperture stages on can run.
inline PictureProperties developable(uint16_t width, uint16_t height) {
    PictureProperties p = rawwriter::defaultProperties(width, height);
    for (size_t s5 = 0; s5 < 5; ++s5) {
        // Five blocks start at index 196, each 176 long; word 4 lies two entries per word further
        // on. The indices written are 204, 380, 556, 732 and 908, each with its successor.
        const size_t word4 = 196 + 176 * s5 + 2 * 4;
        p.stageParameters[word4] = 6;
        p.stageParameters[word4 + 1] = 0;
    }
    return p;
}

inline PictureProperties developable(uint16_t width, uint16_t height, uint16_t left, uint16_t top,
                                     uint16_t windowWidth, uint16_t windowHeight) {
    PictureProperties p = developable(width, height);
    rawwriter::setOutputWindow(p, left, top, windowWidth, windowHeight);
    return p;
}

inline std::vector<uint8_t> containerOf(const rawwriter::Mosaic& mosaic,
                                        const PictureProperties& properties) {
    return rawwriter::buildContainer(mosaic, properties);
}

inline std::vector<uint8_t> flatContainer(uint16_t width = kWidth, uint16_t height = kHeight,
                                          uint16_t level = 1500) {
    return containerOf(rawwriter::flatField(width, height, level), developable(width, height));
}

inline DevelopParams validOptions() {
    // The empty braces zero what is not set below, so `gainsValid` is 0 unless a test sets it.
    DevelopParams p{};
    p.optionsValid = 1;
    p.toneLevel = p.colourLevel = p.sharpnessLevel = p.hueLevel = p.colourSpaceSelect = AS_SHOT;
    p.whiteBalanceMode = AS_SHOT;
    return p;
}

inline int32_t develop(CallerSource& source, uint32_t mode, int32_t type, DevelopParams* params,
                       CallerDestination& destination, StatusQuery query = nullptr,
                       int32_t context = 0) {
    return Pixora_DevelopV27(source.get(), mode, 0, type, params, destination.get(), query,
                             context);
}

class ExportTest : public ::testing::Test {
  protected:
    // Runs before `temporary` is destroyed, so the guard can still list what a development left.
    void TearDown() override { EXPECT_TRUE(temporary.leftovers().empty()); }
    TemporaryFolderGuard temporary;
};

}  // namespace rawmill::testing
