#include "buffers/temporary_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffers/work_buffer.h"
#include "rawmill/rawmill.h"

namespace rawmill {
namespace {

// Incremented before each name is made, never reset; developments in several threads draw
// from it at once (O_EXCL keeps the files apart, the atomic keeps the count sound).
std::atomic<uint32_t> gTemporaryCounter = 0;

// Bounds the search in a folder crowded with our own names.
constexpr uint32_t kMaxAttempts = 0x10000;

}  // namespace

const char* temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return (folder != nullptr && folder[0] != '\0') ? folder : "/tmp";
}

int32_t makeTemporaryName(const char* folder, char* name, size_t capacity) {
    if (name == nullptr || capacity == 0) {
        return RESULT_IO_FAILURE;
    }
    name[0] = '\0';
    const char* directory = (folder != nullptr && folder[0] != '\0') ? folder : temporaryFolder();
    const size_t directoryLength = std::strlen(directory);
    const char* separator = directory[directoryLength - 1] == '/' ? "" : "/";
    for (uint32_t attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const uint32_t number = ++gTemporaryCounter;
        char path[kMaxStoreName + 2];
        const int length =
            std::snprintf(path, sizeof path, "%s%s_dv%x.tmp", directory, separator, number);
        if (length < 0 || static_cast<size_t>(length) > kMaxStoreName ||
            static_cast<size_t>(length) >= capacity) {
            return RESULT_IO_FAILURE;
        }
        int fd;
        do {
            fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            ::close(fd);
            for (int i = 0; i <= length; ++i) {
                name[i] = path[i];
            }
            return RESULT_OK;
        }
        if (errno != EEXIST) {
            return RESULT_IO_FAILURE;
        }
    }
    return RESULT_IO_FAILURE;
}

}  // namespace rawmill
