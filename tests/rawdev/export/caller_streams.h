#pragma once

// A host's streams in memory: a RAW source over a byte vector and a destination that keeps every
// row written and every progress report, and can ask to stop at a chosen percentage.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rawmill/rawmill.h"
#include "support/memory_streams.h"

namespace rawmill::testing {

// Holds the bytes its MemorySource reads, for tests that build a container on the spot.
struct OwnedBytes {
    std::vector<uint8_t> bytes;
};

struct CallerSource : private OwnedBytes, public MemorySource {
    explicit CallerSource(std::vector<uint8_t> data)
        : OwnedBytes{std::move(data)}, MemorySource(bytes) {}
};

struct CallerDestination {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<int32_t> reports;
    int32_t stopAt = -1;  // percentage whose report answers `stopCode`
    int32_t stopCode = 0x5151;
    int opens = 0;
    int closes = 0;
    // The write (0-based) that takes one byte less than asked while reporting success.
    int shortAtWrite = -1;
    // Called on every write, before the row is kept (for looking around mid-development).
    void (*onWrite)(CallerDestination&) = nullptr;
    StreamInterface stream{};

    explicit CallerDestination(uint16_t progressMode = PROGRESS_INTERMEDIATE) {
        stream.context = this;
        stream.progressMode = progressMode;
        stream.open = [](void* c, uint32_t, int32_t* result) {
            ++static_cast<CallerDestination*>(c)->opens;
            *result = 0;
        };
        stream.close = [](void* c, int32_t* result) {
            ++static_cast<CallerDestination*>(c)->closes;
            *result = 0;
        };
        stream.write = [](void* c, const void* buffer, uint32_t* count, int32_t* result) {
            auto* d = static_cast<CallerDestination*>(c);
            if (d->onWrite != nullptr) {
                d->onWrite(*d);
            }
            if (static_cast<int>(d->rows.size()) == d->shortAtWrite && *count > 0) {
                --*count;
            }
            const auto* b = static_cast<const uint8_t*>(buffer);
            d->rows.emplace_back(b, b + *count);
            *result = 0;
        };
        stream.progress = [](void* c, int32_t percent, int32_t* result) {
            auto* d = static_cast<CallerDestination*>(c);
            d->reports.push_back(percent);
            *result = percent == d->stopAt ? d->stopCode : 0;
        };
    }
    CallerDestination(const CallerDestination&) = delete;
    CallerDestination& operator=(const CallerDestination&) = delete;
    StreamInterface* get() { return &stream; }
};

// Points the library's temporary files at a private folder for the life of a test, so that a
// file left behind is seen.
class TemporaryFolderGuard {
  public:
    TemporaryFolderGuard() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rawmill-export-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a scratch folder";
        }
        path_ = pattern;
        if (const char* old = std::getenv("TMPDIR"); old != nullptr) {
            saved_ = old;
            hadOld_ = true;
        }
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~TemporaryFolderGuard() {
        if (hadOld_) {
            setenv("TMPDIR", saved_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolderGuard(const TemporaryFolderGuard&) = delete;
    TemporaryFolderGuard& operator=(const TemporaryFolderGuard&) = delete;

    // Files whose names begin with "_dv".
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("_dv", 0) == 0) {
                names.push_back(name);
            }
        }
        return names;
    }

    // Work files of this folder open in this process that no longer have a name.
    size_t openNameless() const {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code failed;
            const std::string target = std::filesystem::read_symlink(entry.path(), failed).string();
            if (!failed && target.rfind(path_ + "/_dv", 0) == 0 && target.ends_with(" (deleted)")) {
                ++count;
            }
        }
        return count;
    }

  private:
    std::string path_;
    std::string saved_;
    bool hadOld_ = false;
};

}  // namespace rawmill::testing
