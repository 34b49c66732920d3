// Replays the fuzz corpora through the fuzz targets' own entry functions: the committed seeds must
// develop cleanly, and every input that once failed must now pass the targets' checks (a broken
// check aborts the program, so a returning call is a pass).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "rawdev/input/temp_dir.h"

namespace rawmill {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzzFolder = fs::path(__FILE__).parent_path() / ".." / ".." / "fuzz";

using Entry = int32_t (*)(const uint8_t*, size_t);

struct Target {
    const char* name;
    Entry entry;
};

const Target kTargets[] = {
    {"container_reader", &fuzz::readerEntry},
    {"decoder", &fuzz::decoderEntry},
    {"export", &fuzz::exportEntry},
};

std::vector<fs::path> inputs(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> contents(const fs::path& file) {
    const std::string text = testing::readFile(file.string());
    return {text.begin(), text.end()};
}

// The export keeps its temporary files in a folder of the test's own.
class FuzzReplayTest : public ::testing::TestWithParam<Target> {
  private:
    fuzz::PrivateTemporaryFolder folder_;
};

TEST_P(FuzzReplayTest, SeedsAreValidPictures) {
    const auto files = inputs(kFuzzFolder / "corpus" / GetParam().name);
    ASSERT_FALSE(files.empty()) << "no seeds for " << GetParam().name;
    for (const fs::path& file : files) {
        const std::vector<uint8_t> bytes = contents(file);
        EXPECT_EQ(GetParam().entry(bytes.data(), bytes.size()), RESULT_OK) << file;
    }
}

TEST_P(FuzzReplayTest, InputsThatOnceFailedPassEveryCheck) {
    for (const fs::path& file : inputs(kFuzzFolder / "regressions" / GetParam().name)) {
        SCOPED_TRACE(file.string());
        const std::vector<uint8_t> bytes = contents(file);
        GetParam().entry(bytes.data(), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplayTest, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rawmill
