#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace rawmill_tool {

// A file written under a short temporary name in the folder of its final path and renamed over
// that path only by commit(), so that a failure or an interruption never leaves a partial file
// there. The temporary name carries the process id, so that a parent can clear what a killed
// worker left behind.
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
    const std::string& temporaryPath() const { return temporary_; }

    // Gives the file the permissions of an ordinary new file and renames it over the path.
    bool commit(std::string& error);
    // Removes the temporary file, if any.
    void discard();

  private:
    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
};

// Writes the file at `path` whole through `write` (false when a write failed, with errno set) as
// an AtomicFile, so that a failure keeps whatever file was there. On failure `error` says why.
bool writeFileAtomically(const std::string& path, const std::function<bool(std::FILE*)>& write,
                         std::string& error);

// Removes the temporary files that process `pid` left in `folder` (a worker killed by a signal).
void removeTemporaryFilesOf(pid_t pid, const std::string& folder);

// The folder part of a path: "." for a bare name.
std::string folderOf(const std::string& path);
// The name part of a path, without its folder.
std::string baseName(const std::string& path);

}  // namespace rawmill_tool
