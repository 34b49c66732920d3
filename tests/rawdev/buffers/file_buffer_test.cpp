/*
 * Checks work buffers backed by a file, through the same function pointers that their users call.
 * A small wrapper creates the buffer, forwards each operation with its context and keeps the last
 * result, so a test reads the result before making the next call. The tests cover open modes, the
 * implicit opening done by operations on a closed store, error codes, links and release. The last
 * one runs a file buffer and a memory buffer through the same random operations and compares them.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "allocation_failure.h"
#include "buffers/block_allocator.h"
#include "buffers/work_buffer.h"
#include "temp_dir.h"

namespace rawmill {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Drives one file buffer and keeps the last result.
class FileStream {
  public:
    // The file is deleted on release unless the caller passes 0, which matters for paths the test
    // does not own.
    explicit FileStream(const std::string& name, int deleteOnRelease = 1)
        : buffer_(createFileBuffer(name.c_str(), PROGRESS_NONE, nullptr)),
          deleteOnRelease_(deleteOnRelease) {}
    // Tests declare their TempDir before the stream, so this runs first, while the folder's own
    // object is still alive.
    ~FileStream() { releaseFileBuffer(buffer_, deleteOnRelease_); }
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    WorkBuffer* buffer() const { return buffer_; }
    int32_t result() const { return result_; }

    int32_t open(uint32_t mode) {
        buffer_->open(buffer_->context, mode, &result_);
        return result_;
    }
    int32_t close() {
        buffer_->close(buffer_->context, &result_);
        return result_;
    }
    // The count goes in as the request and comes back as the number of bytes moved, which is what
    // the caller gets; the result code is read separately.
    uint32_t write(const std::string& bytes) {
        uint32_t count = static_cast<uint32_t>(bytes.size());
        buffer_->write(buffer_->context, bytes.data(), &count, &result_);
        return count;
    }
    std::string read(uint32_t wanted) {
        // The string is made as long as the request, then cut to the delivered count, so a short
        // read returns just the bytes that arrived.
        std::string bytes(wanted, '\0');
        uint32_t count = wanted;
        buffer_->read(buffer_->context, bytes.data(), &count, &result_);
        bytes.resize(count);
        return bytes;
    }
    uint32_t seek(uint32_t origin, int32_t offset) {
        return buffer_->seek(buffer_->context, origin, offset, &result_);
    }
    uint32_t tell() { return buffer_->tell(buffer_->context, &result_); }

  private:
    WorkBuffer* buffer_;
    int deleteOnRelease_;
    // Starts at -1 so that an operation that never stores a result does not pass for a successful
    // one.
    int32_t result_ = -1;
};

TEST(FileBufferTest, CreationMakesNoFileAndSetsTheRecord) {
    TempDir dir;
    const std::string name = dir.file("plane");
    FileStream stream(name);
    ASSERT_NE(stream.buffer(), nullptr);
    // Creating the buffer only prepares the record; the file itself appears with the first open or
    // write that makes it.
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(stream.buffer()->kind1, 0);
    EXPECT_EQ(stream.buffer()->kind2, 2);
    EXPECT_EQ(stream.buffer()->progressMode, PROGRESS_NONE);
    EXPECT_FALSE(isMemoryBuffer(stream.buffer()));
    EXPECT_EQ(bufferData(stream.buffer()), nullptr);
}

TEST(FileBufferTest, WrittenBytesReadBackAfterSeeks) {
    TempDir dir;
    FileStream stream(dir.file("plane"));
    ASSERT_EQ(stream.open(OPEN_CREATE), RESULT_OK);
    EXPECT_EQ(stream.write("0123456789"), 10u);
    EXPECT_EQ(stream.result(), RESULT_OK);
    EXPECT_EQ(stream.tell(), 10u);
    EXPECT_EQ(stream.seek(SEEK_START, 3), 3u);
    EXPECT_EQ(stream.read(4), "3456");
    // The read of four bytes from 3 left the position at 7, so two back is 5.
    EXPECT_EQ(stream.seek(SEEK_CURRENT, -2), 5u);
    EXPECT_EQ(stream.read(100), "56789");  // short at the end, no error
    EXPECT_EQ(stream.result(), RESULT_OK);
    EXPECT_EQ(stream.seek(SEEK_FROM_END, 0), 10u);
    EXPECT_EQ(stream.seek(7, 2), 2u);  // unknown origin counts from the start
    EXPECT_EQ(stream.result(), RESULT_OK);
}

TEST(FileBufferTest, OpenModesKeepOrEmptyTheFile) {
    // One row per mode and starting state: the expected result of open, and what the file must
    // hold afterwards. The contents are compared only when the open succeeds.
    struct Case {
        uint32_t mode;
        bool fileExists;
        int32_t result;
        std::string contentsAfter;
    };
    const Case cases[] = {
        {OPEN_READ, true, RESULT_OK, "old data"},   {OPEN_READ, false, RESULT_FILE_OPEN, ""},
        {OPEN_UPDATE, true, RESULT_OK, "old data"}, {OPEN_UPDATE, false, RESULT_OK, ""},
        {OPEN_CREATE, true, RESULT_OK, ""},         {OPEN_CREATE, false, RESULT_OK, ""},
        {9, true, RESULT_OK, "old data"},  // unknown mode: only the fallback open
        {9, false, RESULT_FILE_OPEN, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " exists " << c.fileExists);
        // A fresh folder for each row keeps a file left by one mode from changing the next row's
        // starting state.
        TempDir dir;
        const std::string name = dir.file("plane");
        if (c.fileExists) {
            writeFile(name, "old data");
        }
        FileStream stream(name);
        EXPECT_EQ(stream.open(c.mode), c.result);
        if (c.result == RESULT_OK) {
            EXPECT_EQ(stream.tell(), 0u);
            // The contents are read while the stream still exists, because its destructor deletes
            // the file.
            EXPECT_EQ(readFile(name), c.contentsAfter);
        }
    }
}

TEST(FileBufferTest, CreatedFilesArePrivateToTheOwner) {
    TempDir dir;
    const std::string name = dir.file("plane");
    FileStream stream(name);
    ASSERT_EQ(stream.open(OPEN_CREATE), RESULT_OK);
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    // The mask 0077 selects the permission bits of group and others: 0600 leaves 0, while 0644
    // would leave 0044 and fail.
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST(FileBufferTest, WriteOnClosedStoreRecreatesTheFileEmpty) {
    TempDir dir;
    const std::string name = dir.file("plane");
    writeFile(name, "0123456789");
    FileStream stream(name);
    // Without an open, the write opens the store itself and empties the file. Had it kept the old
    // bytes, the file would read abc3456789.
    EXPECT_EQ(stream.write("abc"), 3u);
    EXPECT_EQ(stream.result(), RESULT_OK);
    stream.close();
    EXPECT_EQ(readFile(name), "abc");
}

TEST(FileBufferTest, ReadOnClosedStoreOpensForReading) {
    TempDir dir;
    const std::string name = dir.file("plane");
    writeFile(name, "0123456789");
    FileStream stream(name);
    // A read on a closed store also opens it, but unlike a write it must leave the existing
    // contents alone.
    EXPECT_EQ(stream.read(4), "0123");
    EXPECT_EQ(stream.result(), RESULT_OK);
    EXPECT_EQ(readFile(name), "0123456789");
}

TEST(FileBufferTest, OperationsOnAMissingFileFailWithOpenError) {
    TempDir dir;
    const std::string name = dir.file("absent");
    FileStream stream(name);
    EXPECT_EQ(stream.read(4), "");
    EXPECT_EQ(stream.result(), RESULT_FILE_OPEN);
    // Seek opens a closed store too, but must not create a missing file, so each operation here
    // reports the open error and the name stays absent.
    EXPECT_EQ(stream.seek(SEEK_START, 0), 0u);
    EXPECT_EQ(stream.result(), RESULT_FILE_OPEN);
    EXPECT_EQ(stream.tell(), 0u);
    EXPECT_EQ(stream.result(), RESULT_FILE_OPEN);
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(FileBufferTest, TellOnClosedStoreFailsEvenWhenTheFileExists) {
    TempDir dir;
    const std::string name = dir.file("plane");
    writeFile(name, "0123456789");
    FileStream stream(name);
    // Tell is the exception among the operations: it never opens a closed store, so it fails
    // although the file is there.
    EXPECT_EQ(stream.tell(), 0u);
    EXPECT_EQ(stream.result(), RESULT_FILE_OPEN);
    // Seek opens the existing file without emptying it.
    EXPECT_EQ(stream.seek(SEEK_START, 4), 4u);
    EXPECT_EQ(stream.result(), RESULT_OK);
    EXPECT_EQ(stream.read(2), "45");
    EXPECT_EQ(readFile(name), "0123456789");
}

TEST(FileBufferTest, SystemFailuresGiveTheirCodesAndTheStoreStaysUsable) {
    TempDir dir;
    // Seek before the start.
    {
        FileStream stream(dir.file("plane"));
        ASSERT_EQ(stream.open(OPEN_CREATE), RESULT_OK);
        stream.seek(SEEK_START, -1);
        EXPECT_EQ(stream.result(), RESULT_FILE_SEEK);
        // The failed seek must not close or block the store; a write straight after it still
        // succeeds.
        EXPECT_EQ(stream.write("ok"), 2u);
        EXPECT_EQ(stream.result(), RESULT_OK);
    }
    // A directory opens for reading but cannot be read.
    {
        FileStream stream(dir.path().string());
        EXPECT_EQ(stream.read(4), "");
        EXPECT_EQ(stream.result(), RESULT_FILE_READ);
    }
    // A device that is always full.
    if (std::filesystem::exists("/dev/full")) {
        FileStream stream("/dev/full", 0);  // never delete the device
        ASSERT_EQ(stream.open(OPEN_UPDATE), RESULT_OK);
        // The lack of space has to show in the write itself, with a count of 0, and not only at a
        // later close.
        EXPECT_EQ(stream.write("abc"), 0u);
        EXPECT_EQ(stream.result(), RESULT_FILE_WRITE);
    }
    // A pipe has no position.
    {
        const std::string name = dir.file("pipe");
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        FileStream stream(name);
        // The pipe itself can be opened, so the code reported is that of the failed positioning,
        // not RESULT_FILE_OPEN.
        EXPECT_EQ(stream.open(OPEN_UPDATE), RESULT_FILE_SEEK);
        stream.tell();
        // A closed store would give RESULT_FILE_OPEN here, so this code also shows that the pipe
        // stayed open after the failed open call.
        EXPECT_EQ(stream.result(), RESULT_FILE_TELL);
    }
}

TEST(FileBufferTest, LinksAreNeverFollowed) {
    TempDir dir;
    const std::string target = dir.file("target");
    const std::string link = dir.file("link");
    writeFile(target, "precious");
    std::filesystem::create_symlink(target, link);
    FileStream stream(link);
    for (uint32_t mode : {OPEN_READ, OPEN_UPDATE, OPEN_CREATE}) {
        EXPECT_EQ(stream.open(mode), RESULT_FILE_OPEN) << mode;
    }
    // The store is still closed, so the write tries to open it by itself; that path must refuse
    // the link as well.
    EXPECT_EQ(stream.write("x"), 0u);
    EXPECT_EQ(stream.result(), RESULT_FILE_OPEN);
    EXPECT_EQ(readFile(target), "precious");
}

TEST(FileBufferTest, ReleaseClosesAndDeletesOnRequest) {
    TempDir dir;
    for (int deleteFile : {0, 1}) {
        const std::string name = dir.file("plane" + std::to_string(deleteFile));
        WorkBuffer* buffer = createFileBuffer(name.c_str(), PROGRESS_NONE, nullptr);
        ASSERT_NE(buffer, nullptr);
        int32_t result = -1;
        buffer->open(buffer->context, OPEN_CREATE, &result);
        ASSERT_EQ(result, RESULT_OK);
        // The buffer is released while its file is still open, so release has to do the closing.
        // The flag then decides whether the file remains.
        releaseFileBuffer(buffer, deleteFile);
        EXPECT_EQ(std::filesystem::exists(name), deleteFile == 0);
    }
    // Releasing a null buffer is accepted and does nothing, even with deletion requested.
    releaseFileBuffer(nullptr, 1);
}

TEST(FileBufferTest, NamesAreLimitedTo255Characters) {
    // No name here is ever opened, so the test depends on the length check alone and not on what
    // the file system accepts.
    const std::string longest(kMaxStoreName, 'n');
    const std::string tooLong(kMaxStoreName + 1, 'n');
    WorkBuffer* buffer = createFileBuffer(longest.c_str(), PROGRESS_NONE, nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(static_cast<FileStore*>(buffer->context)->name, longest);
    releaseFileBuffer(buffer, 0);
    EXPECT_EQ(createFileBuffer(tooLong.c_str(), PROGRESS_NONE, nullptr), nullptr);
    EXPECT_EQ(createFileBuffer("", PROGRESS_NONE, nullptr), nullptr);
    EXPECT_EQ(createFileBuffer(nullptr, PROGRESS_NONE, nullptr), nullptr);
}

TEST(FileBufferTest, FailedAllocationGivesNoneWithoutLeaks) {
    const size_t before = liveBlockCount();
    // With 0 permits the first allocation fails, with 1 the second does. In the latter case
    // creation must give back the block it already holds, which the live count checks.
    for (int allowed = 0; allowed < 2; ++allowed) {
        testing::FailAllocationsAfter failing(allowed);
        EXPECT_EQ(createFileBuffer("/tmp/x", PROGRESS_NONE, nullptr), nullptr) << allowed;
        EXPECT_EQ(liveBlockCount(), before) << allowed;
    }
}

TEST(FileBufferTest, FileAndMemoryBuffersAgreeWithinTheirExtent) {
    // The same random reads, writes and seeks on both kinds must move the same bytes.
    constexpr uint32_t kSize = 4096;
    TempDir dir;
    FileStream file(dir.file("plane"));
    WorkBuffer* memory = createMemoryBuffer(kSize, PROGRESS_NONE, nullptr);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(file.open(OPEN_CREATE), RESULT_OK);
    ASSERT_EQ(file.write(std::string(kSize, '\0')), kSize);  // same extent as the memory block
    // Filling the file moved its position to the end; going back to 0 lines it up with the
    // untouched memory buffer.
    file.seek(SEEK_START, 0);

    // The fixed seed repeats the same sequence on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(1234);
    uint32_t position = 0;
    for (int step = 0; step < 2000; ++step) {
        int32_t result = -1;
        const uint32_t n = random() % 300;
        switch (random() % 3) {
            case 0: {
                // Writes are cut to the room left, because the memory buffer stops at its end
                // while a file would grow. At position 4000 a request of 200 becomes 96 bytes.
                std::string bytes(std::min(n, kSize - position), '\0');
                for (char& c : bytes) {
                    c = static_cast<char>(random());
                }
                uint32_t count = static_cast<uint32_t>(bytes.size());
                memory->write(memory->context, bytes.data(), &count, &result);
                ASSERT_EQ(file.write(bytes), count);
                position += count;
                break;
            }
            case 1: {
                // Reads need no such limit: both kinds stop at byte 4096 and report the shorter
                // count.
                std::string bytes(n, '\0');
                uint32_t count = n;
                memory->read(memory->context, bytes.data(), &count, &result);
                bytes.resize(count);
                ASSERT_EQ(file.read(n), bytes) << step;
                position += count;
                break;
            }
            default: {
                const uint32_t origin = 1 + random() % 3;
                const uint32_t base = origin == SEEK_START     ? 0
                                      : origin == SEEK_CURRENT ? position
                                                               : kSize;
                // Picks a target from 0 to kSize and subtracts the base, so the seek always lands
                // inside the extent. From position 1000, a target of 250 gives an offset of -750.
                // Outside that range the two kinds differ: memory clamps, while the file fails
                // before its start.
                const int32_t offset =
                    static_cast<int32_t>(random() % (kSize + 1)) - static_cast<int32_t>(base);
                position = memory->seek(memory->context, origin, offset, &result);
                ASSERT_EQ(file.seek(origin, offset), position) << step;
                break;
            }
        }
        // This check must come before tell, which overwrites the stored result.
        ASSERT_EQ(file.result(), RESULT_OK) << step;
        ASSERT_EQ(file.tell(), position) << step;
    }
    file.close();
    // The positions and reads agreed at each step; this compares the whole extent, including bytes
    // that were written but never read back.
    EXPECT_EQ(readFile(dir.file("plane")),
              std::string(reinterpret_cast<const char*>(bufferData(memory)), kSize));
    releaseMemoryBuffer(memory, 1);
}

}  // namespace
}  // namespace rawmill
