#pragma once

#include <cstdint>

#include "rawwriter/default_records.h"
#include "rawwriter/mosaic.h"

namespace rawwriter {

// Sensor levels of a synthetic scene: scene value 0 lands on `black`, full scale on `white`.
struct SceneLevels {
    uint16_t black = kDefaultBlackLevel;
    uint16_t white = 4095;
};

// Every site holds `level` above black.
Mosaic flatField(uint16_t width, uint16_t height, uint16_t level, SceneLevels levels = {});

// A neutral ramp from black at the left edge to white at the right edge, the same in every line.
Mosaic greyRamp(uint16_t width, uint16_t height, SceneLevels levels = {});

// A grid of uniform patches: grey, red, green, blue, cyan, magenta, yellow and white, four
// across and two down, each sampled through the colour filter.
Mosaic colourPatches(uint16_t width, uint16_t height, SceneLevels levels = {});

// Detail: a vertical and a horizontal hard edge, one-pixel lines and a line pair pattern on a
// mid-grey ground.
Mosaic edgesAndLines(uint16_t width, uint16_t height, SceneLevels levels = {});

// Independent uniform noise over the whole range, reproducible from `seed`.
Mosaic seededNoise(uint16_t width, uint16_t height, uint32_t seed, SceneLevels levels = {});

}  // namespace rawwriter
