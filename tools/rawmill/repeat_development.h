#pragma once

#include <cstdint>
#include <string>

#include "develop_options.h"

namespace rawmill_tool {

// Takes the options record, and the mode and bits unless the request gives its own, from the
// picture `request.paramsFromFile`; false with `error` set when it records no development or
// the output cannot hold what it asks for.
bool repeatRecordedDevelopment(const DevelopRequest& request, DevelopParams& params, uint32_t& mode,
                               int& bits, std::string& error);

}  // namespace rawmill_tool
