/*
 * Words result codes for the tools; the unsigned cast makes -1 print as its name and (0xFFFFFFFF).
 */
#include "result_text.h"

#include <cstdio>

#include "rawmill/rawmill.h"

namespace rawmill_tool {

const char* resultExplanation(int32_t code) {
    return rawmill_result_explanation(code);
}

std::string describeResult(int32_t code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<uint32_t>(code));
    return std::string(rawmill_result_name(code)) + " (" + hex + ")";
}

}  // namespace rawmill_tool
