#pragma once

#include <cstdint>
#include <string>

namespace rawmill_tool {

// One-line explanation of a result code for people reading a tool's error output.
const char* resultExplanation(int32_t code);

// "malformed container (0x400002C)": the form the tools print.
std::string describeResult(int32_t code);

}  // namespace rawmill_tool
