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

namespace {

// Creates a fresh "_dv" file in `folder` exclusively, private to the owner, and returns its
// descriptor (read and write) with its path in `path`; -1 when none can be made.
int createTemporaryFile(const char* folder, char (&path)[kMaxStoreName + 2], size_t capacity) {
    const char* directory = (folder != nullptr && folder[0] != '\0') ? folder : temporaryFolder();
    const size_t directoryLength = std::strlen(directory);
    const char* separator = directory[directoryLength - 1] == '/' ? "" : "/";
    for (uint32_t attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const uint32_t number = ++gTemporaryCounter;
        const int length =
            std::snprintf(path, sizeof path, "%s%s_dv%x.tmp", directory, separator, number);
        if (length < 0 || static_cast<size_t>(length) > kMaxStoreName ||
            static_cast<size_t>(length) >= capacity) {
            return -1;
        }
        int fd;
        do {
            fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

int32_t makeTemporaryName(const char* folder, char* name, size_t capacity) {
    if (name == nullptr || capacity == 0) {
        return RESULT_IO_FAILURE;
    }
    name[0] = '\0';
    char path[kMaxStoreName + 2];
    const int fd = createTemporaryFile(folder, path, capacity);
    if (fd < 0) {
        return RESULT_IO_FAILURE;
    }
    ::close(fd);
    std::memcpy(name, path, std::strlen(path) + 1);
    return RESULT_OK;
}

int openUnnamedTemporaryFile(const char* folder) {
    char path[kMaxStoreName + 2];
    const int fd = createTemporaryFile(folder, path, sizeof path);
    if (fd >= 0) {
        // Nameless from here on: the file goes with its last descriptor, however the process ends.
        ::unlink(path);
    }
    return fd;
}

}  // namespace rawmill
