/*
 * Runs makeTemporaryName against real folders and checks the name it writes, the file it creates
 * and the cases it refuses. The tests read the hexadecimal counter out of one name and predict the
 * following names from it, so nothing else in the process may make names in between. Each test
 * works in a TempDir of its own, which also clears away the files the names leave behind.
 */
#include "buffers/temporary_name.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "buffers/work_buffer.h"
#include "rawmill/rawmill.h"
#include "temp_dir.h"

namespace rawmill {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The array is filled with 'x' first, so the returned string has the right end only if
// makeTemporaryName writes a terminator itself. That holds for refusals too, where callers expect
// an empty string.
std::string makeName(const std::string& folder, int32_t expectedResult = RESULT_OK) {
    char name[kTemporaryNameCapacity];
    std::fill(std::begin(name), std::end(name), 'x');
    EXPECT_EQ(makeTemporaryName(folder.c_str(), name), expectedResult);
    return name;
}

// The counter value a name was made with.
unsigned long counterOf(const std::string& name) {
    // For "_dv1f.tmp" the stem is "_dv1f"; without its first three characters "1f" remains, which
    // reads as 31 in base 16.
    const std::string stem = fs::path(name).stem().string();
    return std::stoul(stem.substr(3), nullptr, 16);
}

// The name the next counter value gives in `folder`.
std::string nameFor(const std::string& folder, unsigned long counter) {
    char text[32];
    std::snprintf(text, sizeof text, "_dv%lx.tmp", counter);
    return (fs::path(folder) / text).string();
}

TEST(TemporaryNameTest, NamesAreFreshPrivateAndDistinct) {
    TempDir dir;
    const std::string first = makeName(dir.path().string());
    const std::string second = makeName(dir.path().string());
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        EXPECT_EQ(fs::path(name).parent_path(), dir.path());
        EXPECT_EQ(fs::path(name).filename().string().rfind("_dv", 0), 0u) << name;
        // lstat looks at the entry itself, so a symbolic link would fail the regular-file check
        // instead of passing for its target.
        struct stat info {};
        ASSERT_EQ(::lstat(name.c_str(), &info), 0) << name;
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0);
        EXPECT_EQ(info.st_mode & 0077, 0u);
    }
    EXPECT_EQ(counterOf(second), counterOf(first) + 1);
}

TEST(TemporaryNameTest, ExistingFilesAndLinksAreSkippedAndNotFollowed) {
    TempDir dir;
    const std::string folder = dir.path().string();
    const unsigned long last = counterOf(makeName(folder));
    // Occupy the next two names: a plain file and a dangling link.
    const std::string occupied = nameFor(folder, last + 1);
    testing::writeFile(occupied, "someone else's");
    const std::string target = dir.file("target");
    // Creating a file through this link would bring the target into being, which the last check of
    // the test would notice.
    fs::create_symlink(target, nameFor(folder, last + 2));

    const std::string name = makeName(folder);
    EXPECT_EQ(counterOf(name), last + 3);
    EXPECT_EQ(testing::readFile(occupied), "someone else's");
    EXPECT_FALSE(fs::exists(target));
}

TEST(TemporaryNameTest, EmptyFolderMeansTheSystemTemporaryFolder) {
    TempDir dir;
    const char* saved = std::getenv("TMPDIR");
    // The value is copied before setenv runs, because changing the variable may invalidate the
    // pointer getenv returned.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    const std::string name = makeName("");
    EXPECT_EQ(fs::path(name).parent_path(), dir.path());
    ::setenv("TMPDIR", "", 1);
    EXPECT_STREQ(temporaryFolder(), "/tmp");
    if (saved != nullptr) {
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

TEST(TemporaryNameTest, PathsLongerThan255CharactersAreRefused) {
    TempDir dir;
    // Grow a real folder until the next name is exactly 255 characters long.
    std::string folder = dir.path().string();
    unsigned long next = counterOf(makeName(folder)) + 1;
    // An empty folder gives the bare file name, and the added 1 counts the slash: "_dv1f.tmp" has
    // 9 characters, so tail is 10.
    const size_t tail = nameFor("", next).size() + 1;  // "/_dv<hex>.tmp"
    while (folder.size() + tail < kMaxStoreName) {
        // The last 1 is the slash of the new component. With tail 10 and a folder of 40, room is
        // 204, then 103, then 2, and the folder grows to 141, 242 and 245, which makes 255 with
        // the tail. A room of 0 still adds one letter, overshoots by one and ends in the skip
        // below.
        const size_t room = kMaxStoreName - tail - folder.size() - 1;
        folder += "/" + std::string(std::min<size_t>(room == 0 ? 1 : room, 100), 'd');
        fs::create_directories(folder);
    }
    // The second condition covers a counter about to gain a digit, as from f to 10, which would
    // make the next name longer than tail allows for.
    if (folder.size() + tail != kMaxStoreName || nameFor("", next + 1).size() + 1 != tail) {
        GTEST_SKIP() << "temporary folder path does not allow an exact 255-character name";
    }
    const std::string longest = makeName(folder);
    EXPECT_EQ(longest.size(), kMaxStoreName);
    EXPECT_TRUE(fs::exists(longest));

    // One more letter in the folder makes the full name 256 characters, and the refusal must not
    // leave a file behind.
    const std::string longer = folder + "e";
    fs::create_directories(longer);
    EXPECT_EQ(makeName(longer, RESULT_IO_FAILURE), "");
    EXPECT_TRUE(fs::is_empty(longer));

    const std::string huge = "/" + std::string(300, 'h');
    EXPECT_EQ(makeName(huge, RESULT_IO_FAILURE), "");
}

TEST(TemporaryNameTest, UnusableFolderFailsInsteadOfLooping) {
    TempDir dir;
    // A missing folder is not a name already taken: no later counter value could succeed, so the
    // search has to stop.
    EXPECT_EQ(makeName(dir.file("missing"), RESULT_IO_FAILURE), "");
}

TEST(TemporaryNameTest, FileBufferOverATemporaryNameRemovesItOnRelease) {
    TempDir dir;
    const std::string name = makeName(dir.path().string());
    WorkBuffer* buffer = createFileBuffer(name.c_str(), PROGRESS_NONE, nullptr);
    ASSERT_NE(buffer, nullptr);
    uint32_t count = 4;
    int32_t result = -1;
    buffer->write(buffer->context, "data", &count, &result);
    EXPECT_EQ(result, RESULT_OK);
    releaseFileBuffer(buffer, 1);
    EXPECT_FALSE(fs::exists(name));
}

}  // namespace
}  // namespace rawmill
