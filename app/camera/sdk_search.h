#pragma once

#include <string>
#include <vector>

namespace sharpline {

// The places a camera SDK library `name` is tried, in order. An absolute path is taken as it is.
// Any other name (a bare file name, or one below a subfolder) is tried in the program's own
// folder (the build tree), then in `installedFolder` taken from the program's folder (the
// installed program's private library folder), and last as given: a bare name on the normal
// library path, a relative path from the working folder.
std::vector<std::string> sdkCandidates(const std::string& name, const std::string& programFolder,
                                       const std::string& installedFolder);

// The private library folder of the installed program, relative to the folder of the program.
const char* installedSdkFolder();

}  // namespace sharpline
