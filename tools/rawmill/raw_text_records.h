#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rawmill_tool {

struct RawTextRecord {
    uint16_t tag;
    std::string text;
};

// The text records (data type 0x0800) of the RAW container at `path`, in directory order, those
// of sub-heaps included, each up to its first zero byte. A heap whose directory reaches outside
// it contributes nothing; a file that is no container gives none.
std::vector<RawTextRecord> rawTextRecords(const std::string& path);

// The same of a container's bytes.
std::vector<RawTextRecord> rawTextRecords(const uint8_t* file, size_t size);

// A record's text as `info --json` and the Python module give it: control characters as '?'.
std::string shownText(const std::string& text);

}  // namespace rawmill_tool
