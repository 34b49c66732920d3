#pragma once

#include <cstdint>

#include "input/picture_properties.h"

namespace rawwriter {

inline constexpr uint16_t kDefaultBlackLevel = 128;
inline constexpr uint16_t kDefaultSensitivityCode = 160;

// A complete, developable set of property records for a sensor of `width` x `height` sites: the
// output window covers the whole sensor, every black level is kDefaultBlackLevel, the
// white-balance presets are neutral and every stage parameter code is one the stages accept.
rawmill::PictureProperties defaultProperties(uint16_t width, uint16_t height);

// Sets the output window (first column and line, width, height) in the geometry record.
void setOutputWindow(rawmill::PictureProperties& properties, uint16_t left, uint16_t top,
                     uint16_t width, uint16_t height);

}  // namespace rawwriter
