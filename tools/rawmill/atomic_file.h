#pragma once

#include <sys/types.h>

#include <string>

namespace rawmill_tool {

// A file written under a short temporary name in the folder of its final path and renamed over
// that path only by commit(), so that a failure or an interruption never leaves a partial file
// there. The temporary name carries the process id, so that a parent can clear what a killed
// worker left behind. A path that is a symbolic link is followed: the file it points to is the
// one replaced, the link stays. A character device or a pipe (/dev/null, /proc/self/fd/1) is
// written directly, since it cannot be replaced; any other special file is refused.
class AtomicFile {
  public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the empty temporary file; its descriptor stays open until takeDescriptor() or the
    // end. On failure `error` says why.
    bool create(std::string& error);
    // The open descriptor, handed over to the caller, who closes it.
    int takeDescriptor();

    const std::string& path() const { return path_; }
    // Where the bytes go until commit(): the temporary file, or the device or pipe itself.
    const std::string& temporaryPath() const { return direct_ ? path_ : temporary_; }

    // Gives the file the permissions of an ordinary new file and renames it over the path.
    bool commit(std::string& error);
    // Removes the temporary file, if any.
    void discard();

  private:
    std::string path_;
    std::string target_;  // path_ with its symbolic links followed
    std::string temporary_;
    int descriptor_ = -1;
    bool direct_ = false;
};

// Writes `size` bytes as the whole of the file at `path`, atomically as AtomicFile does.
bool writeWholeFile(const std::string& path, const void* data, size_t size, std::string& error);

// Removes the temporary files that process `pid` left in `folder` (a worker killed by a signal).
void removeTemporaryFilesOf(pid_t pid, const std::string& folder);

// The folder part of a path: "." for a bare name.
std::string folderOf(const std::string& path);
// The name part of a path, without its folder.
std::string baseName(const std::string& path);

}  // namespace rawmill_tool
