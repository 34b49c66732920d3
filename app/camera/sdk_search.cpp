/*
 * Builds the ordered list of paths to try for a library name; it never checks that a path exists.
 */
#include "camera/sdk_search.h"

namespace sharpline {
namespace {

// Joins two folder parts with exactly one slash between them.
std::string joined(const std::string& folder, const std::string& rest) {
    // An empty folder adds no slash, which would turn a relative name into a path from the root.
    if (folder.empty() || folder.back() == '/') {
        return folder + rest;
    }
    return folder + '/' + rest;
}

}  // namespace

std::vector<std::string> sdkCandidates(const std::string& name, const std::string& programFolder,
                                       const std::string& installedFolder) {
    // Testing for empty first keeps front() defined.
    if (name.empty() || name.front() == '/') {
        return {name};
    }
    std::vector<std::string> candidates;
    if (!programFolder.empty()) {
        candidates.push_back(joined(programFolder, name));
        // An empty installedFolder would only repeat the candidate above.
        if (!installedFolder.empty()) {
            candidates.push_back(joined(joined(programFolder, installedFolder), name));
        }
    }
    candidates.push_back(name);
    return candidates;
}

const char* installedSdkFolder() {
#ifdef SHARPLINE_SDK_FOLDER
    return SHARPLINE_SDK_FOLDER;
#else
    return "";
#endif
}

}  // namespace sharpline
