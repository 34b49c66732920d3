#pragma once

#include "scene.h"

#include <functional>
#include <string>

namespace qxsim {

// Encodes `picture` as a baseline JPEG of the given quality (1..100) and writes it to `path`,
// replacing the file. `progress` receives 0..100 while rows are encoded. False on any failure.
bool writeJpeg(const std::string& path, const Picture& picture, int quality,
               const std::function<void(int)>& progress = {});

}  // namespace qxsim
