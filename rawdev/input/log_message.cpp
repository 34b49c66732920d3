/*
 * Composes a message in a fixed-size stack buffer and prints it to stderr, with the system's error
 * text on the line after it.
 */
#include "input/log_message.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rawmill {
namespace {

constexpr const char* kLevelNames[] = {"TRACE", "WARNING", "ERROR", "FATAL"};

const char* orEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

std::string composeMessage(const char* caption, int level, const char* message, int errorCode) {
    char text[kMessageCapacity];
    int length;
    if (level >= kTrace && level <= kFatal) {
        length = std::snprintf(text, sizeof text, "%s %s: %s\n", kLevelNames[level],
                               orEmpty(caption), orEmpty(message));
    } else {
        length = std::snprintf(text, sizeof text, "%s: %s\n", orEmpty(caption), orEmpty(message));
    }
    if (length < 0) {
        return {};
    }
    // snprintf returns the untruncated length, which can exceed the buffer, so the real end is
    // measured; a full buffer leaves one byte, just the terminator.
    const size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof text - used, "%s", std::strerror(errorCode));
    return text;
}

void showMessage(const char* caption, int level, const char* message) {
    // Read first, because the calls below may change errno.
    const int errorCode = errno;
    const std::string text = composeMessage(caption, level, message, errorCode);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace rawmill
