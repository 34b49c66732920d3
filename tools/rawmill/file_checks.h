#pragma once

#include <string>
#include <vector>

namespace rawmill_tool {

// Refuses an input that cannot be read as a RAW container before anything waits on it: a missing
// or unreadable file, a folder, a pipe or device (which could block forever), a file over 4 GiB.
bool checkInputFile(const std::string& path, std::string& error);

// A file the tool reads (`role` "input", "parameter record") or writes ("output", "record dump").
struct NamedFile {
    std::string path;
    std::string role;
};

// Refuses an output that is one of the inputs (the same device and inode, or the same path) and
// two outputs that would land on one file, naming both; before any work, so that nothing the user
// had is overwritten.
bool checkDistinctFiles(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs,
                        std::string& error);

}  // namespace rawmill_tool
