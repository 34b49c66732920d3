/*
 * Replaces a file in one step, so that its name refers to the old content until the new content
 * takes over. The bytes go to a temporary file in the target's folder, and commit renames it over
 * the target. The order is create, takeDescriptor, write and close, then commit; discard, which
 * the destructor also runs, removes a temporary file that was not committed. Character devices and
 * pipes are opened directly instead. writeWholeFile runs the whole sequence for a block of memory.
 */
#include "atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace rawmill_tool {

namespace {

// Short, so that any name the folder accepts can still be written; hidden, so that it does not
// show up among the pictures while it is being written.
std::string temporaryPrefix(pid_t pid) {
    // The dot after the process id keeps 12 from matching the files of 123 in
    // removeTemporaryFilesOf.
    return ".rawmill." + std::to_string(pid) + ".";
}

// Symbolic links are followed this many times at most, as the system itself does.
constexpr int kMaxLinks = 40;

std::string failure(const std::string& path, int error) {
    return "cannot write " + path + ": " + std::strerror(error);
}

// The file that `path` names once its symbolic links are followed (it need not exist).
bool followLinks(const std::string& path, std::string& target, std::string& error) {
    target = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat info {};
        // A name that does not exist ends the search successfully, so a dangling link leads to the
        // file that is to be created.
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return true;
        }
        // One byte more than the reported size, so that a completely filled buffer reveals a link
        // that has grown since lstat.
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
        const ssize_t n = readlink(target.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) {
            error = failure(path, n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        link.resize(static_cast<size_t>(n));
        // A relative link counts from the folder of the link itself: /a/b pointing to ../c gives
        // /a/../c.
        target = link.front() == '/' ? link : folderOf(target) + "/" + link;
    }
    error = failure(path, ELOOP);
    return false;
}

}  // namespace

std::string folderOf(const std::string& path) {
    // "a.jpg" gives ".", "/a.jpg" gives "/" and "x/a.jpg" gives "x".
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

bool AtomicFile::create(std::string& error) {
    discard();
    direct_ = false;
    struct stat info {};
    if (stat(path_.c_str(), &info) == 0) {
        if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
            // Renaming over a device or pipe would put an ordinary file in its place, so it is
            // written directly. O_NOCTTY keeps a terminal from becoming the controlling one.
            descriptor_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (descriptor_ < 0) {
                error = failure(path_, errno);
                return false;
            }
            direct_ = true;
            return true;
        }
        if (!S_ISREG(info.st_mode)) {
            error = "cannot write " + path_ + ": " +
                    (S_ISDIR(info.st_mode) ? "it is a folder"
                                           : "a special file that is neither a character device "
                                             "nor a pipe");
            return false;
        }
    }
    // Renaming onto a symbolic link would replace the link and leave the file behind it unchanged.
    if (!followLinks(path_, target_, error)) {
        return false;
    }
    // Placed beside the target because rename does not work across file systems.
    std::string pattern = folderOf(target_) + "/" + temporaryPrefix(getpid()) + "XXXXXX";
    descriptor_ = mkstemp(pattern.data());
    if (descriptor_ < 0) {
        error = failure(path_, errno);
        return false;
    }
    temporary_ = pattern;
    return true;
}

int AtomicFile::takeDescriptor() {
    // The caller now has to close the descriptor; commit and discard no longer see it.
    const int fd = descriptor_;
    descriptor_ = -1;
    return fd;
}

bool AtomicFile::commit(std::string& error) {
    if (direct_) {
        const int fd = std::exchange(descriptor_, -1);
        direct_ = false;
        if (fd >= 0 && close(fd) != 0) {
            error = failure(path_, errno);
            return false;
        }
        return true;
    }
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    // mkstemp makes the file private; a picture is an ordinary file.
    const mode_t mask = umask(0);
    umask(mask);
    // A mask of 022 gives mode 0644.
    if (temporary_.empty() || chmod(temporary_.c_str(), 0666 & ~mask) != 0 ||
        std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = failure(path_, errno);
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

bool writeWholeFile(const std::string& path, const void* data, size_t size, std::string& error) {
    AtomicFile file(path);
    if (!file.create(error)) {
        return false;
    }
    const int fd = file.takeDescriptor();
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO is reported.
            error = failure(path, n < 0 ? errno : EIO);
            // The descriptor was taken over and must be closed here; the destructor of `file`
            // removes the temporary file.
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Some write errors surface only on close, so it is checked before commit replaces the old
    // file.
    if (close(fd) != 0) {
        error = failure(path, errno);
        return false;
    }
    return file.commit(error);
}

void removeTemporaryFilesOf(pid_t pid, const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string prefix = temporaryPrefix(pid);
    while (const dirent* entry = readdir(dir)) {
        // Matches the prefix plus the six characters mkstemp fills in. A process still writing
        // would lose its file, so `pid` should have ended.
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0 &&
            std::strlen(entry->d_name) == prefix.size() + 6) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

}  // namespace rawmill_tool
