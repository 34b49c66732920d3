#pragma once

#include <string>

namespace rawmill_tool {

// True when `path` starts like a PNG, JPEG or TIFF picture (a RAW container may start like a
// TIFF one; the caller tries it as a RAW first).
bool looksLikePicture(const std::string& path, bool& maybeRaw);

// `rawmill info` of a developed picture: its format, size and colour space, its text records as
// text, and the development it records. The exit status; errors go to standard error.
int printPictureInfo(const std::string& path, bool json);

}  // namespace rawmill_tool
