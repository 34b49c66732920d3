#pragma once

// Turns the caller's options and the picture's camera data into every parameter the pipeline
// stages read, in DevelopState.

#include <cstdint>

#include "pipeline/colour_tuning.h"
#include "pipeline/develop_state.h"

namespace rawmill {

struct PictureProperties;

// Preset slot of a white-balance mode (7 shares slot 0, 8 has slot 2; unknown modes use 0).
int presetSlot(int32_t whiteBalanceMode);

// Sensitivity step of the picture on a scale of `levels` (4 or 5) steps; 96 for another
// number of levels or a sensitivity code the camera does not use.
[[nodiscard]] int32_t sensitivityIndex(const PictureProperties& properties, int32_t levels,
                                       int16_t& step);

// Derives the parameters into `state` (whose option block the entry point has filled) with the
// tuning tables `tuning`, and writes the white-balance block (bytes 52..95) back into
// `optionBlock`, the caller's DevelopParams seen from its byte 6 (skipped when null).
[[nodiscard]] int32_t deriveDevelopParameters(DevelopState& state, ColourTuning& tuning,
                                              const PictureProperties* properties,
                                              uint8_t* optionBlock);

}  // namespace rawmill
