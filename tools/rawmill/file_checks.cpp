/*
 * Guards the tool's file arguments. checkInputFile() opens one input and accepts only a regular
 * file of a size the container can have. checkDistinctFiles() reduces each path to an identity and
 * looks for outputs that collide with an input or with each other; neither function changes a
 * file.
 */
#include "file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>

namespace rawmill_tool {

namespace {

// One name per file: the device and inode of a file that exists, else the path made absolute
// and free of "." and ".." and of symbolic links in the part that exists.
std::string identityOf(const std::string& path) {
    // Hard links and symbolic links to one file share its inode and so compare equal. The "inode"
    // and "path" prefixes keep the two kinds of identity from matching by chance.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        return "inode " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }
    std::error_code failed;
    // Reached mostly by outputs that do not exist yet. If the links cannot be resolved, the path
    // is only made absolute and tidied as text.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, failed);
    return "path " + (failed ? std::filesystem::absolute(path, failed).lexically_normal().string()
                             : canonical.string());
}

}  // namespace

bool checkInputFile(const std::string& path, std::string& error) {
    // Non-blocking, so that a pipe without a writer is refused instead of waited for.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the answer is about the very file that was
    // opened.
    const bool known = fstat(fd, &info) == 0;
    // Saved at once because close() may change errno.
    const int statError = errno;
    close(fd);
    if (!known) {
        error = "cannot read " + path + ": " + std::strerror(statError);
    } else if (S_ISDIR(info.st_mode)) {
        error = path + ": is a folder, not a RAW picture";
    } else if (!S_ISREG(info.st_mode)) {
        error = path + ": not a regular file (a pipe, socket or device cannot hold a RAW picture)";
    } else if (uint64_t(info.st_size) > UINT32_MAX) {
        // 4294967295 bytes still pass; one more is refused.
        error = path + ": " + std::to_string(info.st_size) +
                " bytes; a RAW container cannot be larger than 4 GiB";
    } else {
        return true;
    }
    return false;
}

bool checkDistinctFiles(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs,
                        std::string& error) {
    // The maps point into the caller's vectors. An input listed twice is no error: emplace() keeps
    // the first.
    std::map<std::string, const NamedFile*> read;
    for (const NamedFile& input : inputs) {
        read.emplace(identityOf(input.path), &input);
    }
    std::map<std::string, const NamedFile*> written;
    for (const NamedFile& output : outputs) {
        const std::string identity = identityOf(output.path);
        if (const auto it = read.find(identity); it != read.end()) {
            error = "the " + output.role + " " + output.path + " is the " + it->second->role + " " +
                    it->second->path + "; refusing to overwrite it";
            return false;
        }
        // A failed emplace() returns the earlier output of the same identity, which supplies the
        // other role for the message.
        if (const auto [it, added] = written.emplace(identity, &output); !added) {
            error = "the " + it->second->role + " and the " + output.role + " would both be " +
                    output.path + "; give them different names";
            return false;
        }
    }
    return true;
}

}  // namespace rawmill_tool
