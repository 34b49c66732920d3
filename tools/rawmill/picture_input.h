#pragma once

#include <cstdint>

#include "input/picture_properties.h"
#include "input/plane_geometry.h"
#include "rawmill/rawmill.h"

namespace rawmill_tool {

// Opens `source`, reads the container header and the picture properties as the entry point does
// (clearing the lowest bit of geometry words 10 and 12), and closes it again. Returns 0 or the
// first failing result.
int32_t readPicture(StreamInterface* source, rawmill::PictureProperties& properties);

}  // namespace rawmill_tool
