// Whole developments compared with committed hashes, so that no change to the library alters a
// delivered byte unnoticed. RAWMILL_GOLDEN_UPDATE=1 rewrites the files (only from a build checked
// by eye and by the unit tests); a mismatch leaves `<case>.actual.txt` beside the golden file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "golden_cases.h"

namespace rawmill::testing {
namespace {

// Develops each golden case and compares the result, as text, with a stored file. A development
// becomes row hashes, `goldenText` turns those and the settings into lines, and the test compares
// whole texts. Only when they differ are both split into keyed fields, so that the failure can
// name what changed. With the update variable set, the same text is written as the new golden file
// and nothing is compared.
const std::string kGoldenDir = std::string(SHARPLINE_TESTS_DIR) + "/rawdev/export/golden/";

std::string hex(uint64_t value) {
    // Sixteen digits and the closing zero. Leading zeros are kept, so every hash has the same
    // width.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

std::string modeName(uint32_t mode) {
    switch (mode) {
        case DEVELOP_FULL:
            return "full";
        case DEVELOP_QUICK:
            return "quick";
        case DEVELOP_SMALL:
            return "small";
        case DEVELOP_THUMBNAIL:
            return "thumbnail";
    }
    return std::to_string(mode);
}

// The golden file's text: the settings, the result, the hash of the row hashes, then each row.
std::string goldenText(const GoldenCase& c, const GoldenResult& r) {
    // The text is compared as a whole, so any change to its wording, order or spacing makes every
    // golden file differ.
    std::ostringstream out;
    out << "scene " << sceneName(c.scene) << "\n"
        << "sensor " << c.width << "x" << c.height << "\n";
    // Left out when the case uses the whole sensor, as in `goldenProperties`.
    if (c.windowWidth != 0) {
        out << "window " << c.windowLeft << "," << c.windowTop << " " << c.windowWidth << "x"
            << c.windowHeight << "\n";
    }
    out << "order " << (c.order == rawwriter::ByteOrder::Little ? "II" : "MM") << "\n"
        << "mode " << modeName(c.mode) << "\n"
        << "type " << c.pictureType << "\n"
        << "options " << optionsName(c.options) << "\n"
        << "result " << r.result << "\n"
        << "rows " << r.rowHashes.size() << "\n"
        << "hash " << hex(hashOfRows(r.rowHashes)) << "\n";
    for (size_t i = 0; i < r.rowHashes.size(); ++i) {
        out << "row " << i << " " << hex(r.rowHashes[i]) << "\n";
    }
    return out.str();
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path);
    // A file that cannot be opened leaves `text` untouched.
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// "key rest" lines; rows keyed "row N".
std::map<std::string, std::string> fields(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t split = line.find(' ');
        // Row lines are split at their second space: "row 12 ab" gives the key "row 12" and the
        // value "ab". The space in the prefix keeps the line "rows 3" out of this, so its key is
        // "rows".
        if (line.rfind("row ", 0) == 0) {
            split = line.find(' ', 4);
        }
        if (split != std::string::npos) {
            out[line.substr(0, split)] = line.substr(split + 1);
        }
    }
    return out;
}

// Names every differing field and row, the first rows in full.
std::string differences(const std::string& expected, const std::string& actual) {
    const auto want = fields(expected);
    const auto got = fields(actual);
    std::ostringstream out;
    std::vector<std::string> rows;
    // Rows are only collected by number, to share one line at the end; other fields are written at
    // once, with "-" for a side that lacks the key.
    auto note = [&](const std::string& key) {
        if (key.rfind("row ", 0) == 0) {
            rows.push_back(key.substr(4));
        } else {
            const auto w = want.find(key);
            const auto g = got.find(key);
            out << "  " << key << ": golden '" << (w == want.end() ? "-" : w->second) << "', now '"
                << (g == got.end() ? "-" : g->second) << "'\n";
        }
    };
    for (const auto& [key, value] : want) {
        const auto g = got.find(key);
        if (g == got.end() || g->second != value) {
            note(key);
        }
    }
    // The first pass has found changed and missing keys. This one takes only keys the golden text
    // lacks, so no key is named twice.
    for (const auto& [key, value] : got) {
        if (!want.contains(key)) {
            note(key);
        }
    }
    if (!rows.empty()) {
        // The map orders its keys as text, which puts "row 10" before "row 2", so the numbers are
        // sorted by value.
        std::sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
            return std::stoul(a) < std::stoul(b);
        });
        out << "  " << rows.size() << " rows differ:";
        // Lists at most 24 rows; the count before them covers all.
        for (size_t i = 0; i < rows.size() && i < 24; ++i) {
            out << " " << rows[i];
        }
        out << (rows.size() > 24 ? " ..." : "") << "\n";
    }
    return out.str();
}

class GoldenDevelopmentTest : public ::testing::TestWithParam<GoldenCase> {
  protected:
    TemporaryFolderGuard temporary;
};

TEST_P(GoldenDevelopmentTest, RowsMatchTheCommittedHashes) {
    const GoldenCase& c = GetParam();
    const std::string actual = goldenText(c, developGolden(c));
    const std::string path = kGoldenDir + c.name + ".txt";
    // Only the first character is looked at: unset, empty or "0" means compare.
    if (const char* update = std::getenv("RAWMILL_GOLDEN_UPDATE"); update && *update == '1') {
        // Replaces the old file; the unnamed stream is closed at the end of the statement.
        std::ofstream(path) << actual;
        // Returns from the test, which is then reported as skipped and not as passed.
        GTEST_SKIP() << "golden file written: " << path;
    }
    std::string expected;
    ASSERT_TRUE(readFile(path, expected)) << "no golden file " << path;
    if (expected != actual) {
        const std::string actualPath = kGoldenDir + c.name + ".actual.txt";
        std::ofstream(actualPath) << actual;
        // Not fatal, so the check for leftover files below still runs.
        ADD_FAILURE() << c.name << " differs from its golden file; new hashes in " << actualPath
                      << "\n"
                      << differences(expected, actual);
    }
    EXPECT_TRUE(temporary.leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenDevelopmentTest, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "patches-ii-full-8" becomes "patches_ii_full_8". Names must stay
                             // distinct after this.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// The comparison itself: a changed row is named, and so is a changed result.
TEST(GoldenDifferencesTest, NameTheChangedRowsAndFields) {
    const std::string golden = "result 0\nrows 3\nhash aa\nrow 0 11\nrow 1 22\nrow 2 33\n";
    const std::string now = "result 2\nrows 3\nhash bb\nrow 0 11\nrow 1 29\nrow 2 33\n";
    const std::string text = differences(golden, now);
    EXPECT_NE(text.find("result: golden '0', now '2'"), std::string::npos) << text;
    // The line break after the 1 proves that no other row is listed.
    EXPECT_NE(text.find("1 rows differ: 1\n"), std::string::npos) << text;
    EXPECT_EQ(differences(golden, golden), "");
    // A row missing from the new text is named just like a changed one, here row 2.
    const std::string shorter = "result 0\nrows 2\nhash cc\nrow 0 11\nrow 1 22\n";
    EXPECT_NE(differences(golden, shorter).find("1 rows differ: 2\n"), std::string::npos);
}

}  // namespace
}  // namespace rawmill::testing
