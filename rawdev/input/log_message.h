#pragma once

#include <cstddef>
#include <string>

namespace rawmill {

enum MessageLevel { kTrace = 0, kWarning = 1, kError = 2, kFatal = 3 };

// Room for one composed message, terminator included.
inline constexpr size_t kMessageCapacity = 384;

// "<LEVEL> <caption>: <message>\n" for levels 0..3, "<caption>: <message>\n" otherwise, then the
// system's text for `errorCode`; cut to fit kMessageCapacity.
std::string composeMessage(const char* caption, int level, const char* message, int errorCode);

// Reports an error that cannot travel as a result code: on this platform, to standard error.
void showMessage(const char* caption, int level, const char* message);

}  // namespace rawmill
