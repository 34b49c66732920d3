#pragma once

#include "scene.h"

#include <cstdint>
#include <vector>

namespace ptpcam {

// Encodes `picture` as a baseline JPEG of the given quality (1..100) in memory; empty on failure.
std::vector<uint8_t> encodeJpeg(const qxsim::Picture& picture, int quality);

}  // namespace ptpcam
