#pragma once

#include "scene/scene.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qxsim {

// Encodes `picture` as a baseline JPEG of the given quality (1..100) in memory. `progress`
// receives 0..100 while rows are encoded. Empty on any failure.
std::vector<uint8_t> encodeJpeg(const Picture& picture, int quality,
                                const std::function<void(int)>& progress = {});

// Encodes as `encodeJpeg` and writes the result to `path`, replacing the file; `progress` gets
// 100 once the file is written. False on any failure.
bool writeJpeg(const std::string& path, const Picture& picture, int quality,
               const std::function<void(int)>& progress = {});

}  // namespace qxsim
