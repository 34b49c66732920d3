#include "atomic_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rawmill_tool {

namespace {

// Short, so that any name the folder accepts can still be written; hidden, so that it does not
// show up among the pictures while it is being written.
std::string temporaryPrefix(pid_t pid) {
    return ".rawmill." + std::to_string(pid) + ".";
}

}  // namespace

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() {
    discard();
}

bool writeFileAtomically(const std::string& path, const std::function<bool(std::FILE*)>& write,
                         std::string& error) {
    AtomicFile file(path);
    if (!file.create(error)) {
        return false;
    }
    std::FILE* out = fdopen(file.takeDescriptor(), "wb");
    if (out == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = write(out);
    // The write's own reason, not whatever closing the file left in errno.
    const int writeError = errno;
    if (std::fclose(out) != 0 || !written) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : writeError);
        return false;
    }
    return file.commit(error);
}

bool AtomicFile::create(std::string& error) {
    discard();
    std::string pattern = folderOf(path_) + "/" + temporaryPrefix(getpid()) + "XXXXXX";
    descriptor_ = mkstemp(pattern.data());
    if (descriptor_ < 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    temporary_ = pattern;
    return true;
}

int AtomicFile::takeDescriptor() {
    const int fd = descriptor_;
    descriptor_ = -1;
    return fd;
}

bool AtomicFile::commit(std::string& error) {
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    // mkstemp makes the file private; a picture is an ordinary file.
    const mode_t mask = umask(0);
    umask(mask);
    if (temporary_.empty() || chmod(temporary_.c_str(), 0666 & ~mask) != 0 ||
        std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void AtomicFile::discard() {
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void removeTemporaryFilesOf(pid_t pid, const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string prefix = temporaryPrefix(pid);
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0 &&
            std::strlen(entry->d_name) == prefix.size() + 6) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

}  // namespace rawmill_tool
