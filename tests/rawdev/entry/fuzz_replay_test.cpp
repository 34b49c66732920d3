// Replays the committed fuzz inputs through the fuzz targets' own entry functions. A broken check
// inside them aborts the program, so a call that returns has passed them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "rawdev/buffers/temp_dir.h"

namespace rawmill {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzzFolder = fs::path(SHARPLINE_TESTS_DIR) / "fuzz";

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

// Seeds are valid pictures and must come through whole; an input that once failed (kept under
// regressions/) must now pass the target's checks, whatever its result.
TEST_P(FuzzReplayTest, CommittedInputsPassEveryCheck) {
    const auto seeds = inputs(kFuzzFolder / "corpus" / GetParam().name);
    ASSERT_FALSE(seeds.empty()) << "no seeds for " << GetParam().name;
    for (const fs::path& file : seeds) {
        const std::vector<uint8_t> bytes = contents(file);
        EXPECT_EQ(GetParam().entry(bytes.data(), bytes.size()), RESULT_OK) << file;
    }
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
