#pragma once

#include <cstdint>
#include <string>

namespace rawmill_python {

// Raises the Python form of a failing result of a call on `label`'s picture: OSError for a
// failure of a file stream (the errno it carries), rawmill.Error with the code and the
// library's name of it otherwise. The GIL must be held.
[[noreturn]] void raiseResult(int32_t code, const std::string& label);

// "name (0xCODE): explanation", as the tool prints it.
std::string describeResult(int32_t code);

}  // namespace rawmill_python
