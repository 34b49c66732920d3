#pragma once

#include <cstdint>

namespace rawmill {

// The name and a one-line explanation of a result code the library owns.
struct ResultText {
    int32_t code;
    const char* name;
    const char* explanation;
};

// The text of `code`, or null for a code the library does not own (one of the caller's
// streams passed it through).
const ResultText* findResultText(int32_t code);

}  // namespace rawmill
