/*
 * Implements a work buffer on a disk file with POSIX calls: a StreamInterface whose functions
 * share a FileStore as their context. The store counts as closed while `file` is negative; reads,
 * writes and seeks open it on demand, and which of them comes first decides whether old contents
 * survive. A store is either reopened by name or holds an `unnamed` descriptor that stays open
 * until release. releaseFileBuffer ends a buffer from either create function and frees both store
 * and buffer.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "buffers/block_allocator.h"
#include "buffers/work_buffer.h"

namespace rawmill {
namespace {

// Links are never followed and files are private to the owner.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW;
constexpr mode_t kFileMode = 0600;

FileStore* storeOf(void* context) {
    return static_cast<FileStore*>(context);
}

void closeFile(FileStore* store) {
    // An unnamed store's `file` is the same descriptor as `unnamed`; closing it here would lose
    // the file, so it is only marked closed.
    if (store->file >= 0 && store->file != store->unnamed) {
        ::close(store->file);
    }
    store->file = -1;
}

// A nameless file cannot be opened again by name: it keeps its descriptor, emptied for creation.
bool reopenUnnamed(FileStore* store, uint32_t mode) {
    // False sends the caller on to open by name; true means the store was dealt with here, even if
    // it stayed closed.
    if (store->unnamed < 0) {
        return false;
    }
    if ((mode & 0xFFFF) == OPEN_CREATE && ::ftruncate(store->unnamed, 0) != 0) {
        return true;  // left closed: the open fails
    }
    store->file = store->unnamed;
    return true;
}

int openRetrying(const char* name, int flags) {
    int fd;
    do {
        fd = ::open(name, flags | kOpenFlags, kFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The fallback: the existing file for reading and writing, read sequentially.
void openExisting(FileStore* store) {
    store->file = openRetrying(store->name, O_RDWR);
    if (store->file >= 0) {
        ::posix_fadvise(store->file, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

void fileOpen(void* context, uint32_t mode, int32_t* result) {
    FileStore* store = storeOf(context);
    *result = RESULT_OK;
    closeFile(store);
    if (reopenUnnamed(store, mode)) {
        if (store->file < 0) {
            *result = RESULT_FILE_OPEN;
        } else if (::lseek(store->file, 0, SEEK_SET) != 0) {
            *result = RESULT_FILE_SEEK;
        }
        return;
    }
    // Only the low 16 bits select the mode, so 0x10000 + OPEN_READ opens as OPEN_READ does. Update
    // creates a missing file but, unlike create, keeps existing contents.
    switch (mode & 0xFFFF) {
        case OPEN_READ:
            store->file = openRetrying(store->name, O_RDONLY);
            break;
        case OPEN_CREATE:
            store->file = openRetrying(store->name, O_RDWR | O_CREAT | O_TRUNC);
            break;
        case OPEN_UPDATE:
            store->file = openRetrying(store->name, O_RDWR | O_CREAT);
            break;
        default:
            break;
    }
    if (store->file >= 0) {
        ::posix_fadvise(store->file, 0, 0, POSIX_FADV_RANDOM);
    } else {
        // Reached after a failed open and for an unknown mode, which opened nothing. This attempt
        // does not create the file.
        openExisting(store);
    }
    if (store->file < 0) {
        *result = RESULT_FILE_OPEN;
        return;
    }
    if (::lseek(store->file, 0, SEEK_SET) != 0) {
        *result = RESULT_FILE_SEEK;
    }
}

// Reads and writes open a closed store first (a write with OPEN_CREATE, which empties the file).
bool openIfClosed(void* context, uint32_t mode, int32_t* result) {
    // A store that is already open is used as it is, whatever `mode` says: a write after a read
    // does not empty the file.
    if (storeOf(context)->file < 0) {
        fileOpen(context, mode, result);
        if (storeOf(context)->file < 0) {
            *result = RESULT_FILE_OPEN;
            return false;
        }
    }
    return true;
}

void fileClose(void* context, int32_t* result) {
    closeFile(storeOf(context));
    *result = RESULT_OK;
}

void fileRead(void* context, void* buffer, uint32_t* count, int32_t* result) {
    FileStore* store = storeOf(context);
    const uint32_t wanted = *count;
    *count = 0;
    if (!openIfClosed(context, OPEN_READ, result)) {
        return;
    }
    *result = RESULT_OK;
    // Like a single system read of a regular file: fill the request unless the file ends.
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    // One read may return less than asked. With 100 bytes wanted and 60 left, a pass can take 60,
    // the next gets 0, and the call ends with a count of 60 and RESULT_OK. After an error the
    // count still tells the bytes read before it.
    while (done < wanted) {
        const ssize_t n = ::read(store->file, bytes + done, wanted - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *result = RESULT_FILE_READ;
            break;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    *count = done;
}

void fileWrite(void* context, const void* buffer, uint32_t* count, int32_t* result) {
    FileStore* store = storeOf(context);
    const uint32_t wanted = *count;
    *count = 0;
    if (!openIfClosed(context, OPEN_CREATE, result)) {
        return;
    }
    *result = RESULT_OK;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < wanted) {
        const ssize_t n = ::write(store->file, bytes + done, wanted - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too; taken as progress, it could repeat the loop forever.
        if (n <= 0) {
            *result = RESULT_FILE_WRITE;
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    *count = done;
}

uint32_t fileSeek(void* context, uint32_t origin, int32_t offset, int32_t* result) {
    FileStore* store = storeOf(context);
    if (store->file < 0) {
        // Unlike a write, a seek opens a closed store without emptying it, so a seek followed by a
        // write changes the file in place.
        if (!reopenUnnamed(store, OPEN_READ)) {
            openExisting(store);
        }
        if (store->file < 0) {
            *result = RESULT_FILE_OPEN;
            return 0;
        }
    }
    int whence = SEEK_SET;
    switch (origin & 0xFFFF) {
        case SEEK_CURRENT:
            whence = SEEK_CUR;
            break;
        case SEEK_FROM_END:
            whence = SEEK_END;
            break;
        default:
            break;
    }
    const off_t position = ::lseek(store->file, offset, whence);
    if (position < 0) {
        *result = RESULT_FILE_SEEK;
        return 0;
    }
    *result = RESULT_OK;
    return static_cast<uint32_t>(position);
}

uint32_t fileTell(void* context, int32_t* result) {
    FileStore* store = storeOf(context);
    // Tell does not open the store. The 0 returned on failure is also a valid position, so callers
    // must look at the result.
    if (store->file < 0) {
        *result = RESULT_FILE_OPEN;
        return 0;
    }
    const off_t position = ::lseek(store->file, 0, SEEK_CUR);
    if (position < 0) {
        *result = RESULT_FILE_TELL;
        return 0;
    }
    *result = RESULT_OK;
    return static_cast<uint32_t>(position);
}

// The read function serves as the mark of this kind of buffer; releaseFileBuffer leaves others
// alone.
bool isFileBuffer(const WorkBuffer* buffer) {
    return buffer != nullptr && buffer->read == fileRead && buffer->context != nullptr;
}

// The library's own streams: kind bytes 0 and 2.
constexpr StreamInterface kFileStream = {
    nullptr, 0, 2, 0, fileOpen, fileClose, fileRead, fileWrite, fileSeek, fileTell, nullptr};

}  // namespace

WorkBuffer* createFileBuffer(const char* name, uint16_t progressMode, ProgressFunction progress) {
    if (name == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(name);
    if (length == 0 || length > kMaxStoreName) {
        return nullptr;
    }
    auto* store = static_cast<FileStore*>(allocateZeroedBlock(sizeof(FileStore)));
    auto* buffer = static_cast<WorkBuffer*>(allocateZeroedBlock(sizeof(WorkBuffer)));
    // Either block may be the missing one; releaseBlock ignores null.
    if (store == nullptr || buffer == nullptr) {
        releaseBlock(buffer);
        releaseBlock(store);
        return nullptr;
    }
    std::memcpy(store->name, name, length + 1);
    // Zeroed memory would mean descriptor 0, which is a valid one, so both fields need -1 to read
    // as closed and named.
    store->file = -1;
    store->unnamed = -1;
    *buffer = kFileStream;
    buffer->context = store;
    buffer->progressMode = progressMode;
    buffer->progress = progress;
    return buffer;
}

// Takes ownership of `fd`, even on failure, when it is closed here. The name only satisfies
// createFileBuffer's length check and is not opened while `unnamed` holds a descriptor.
WorkBuffer* createUnnamedFileBuffer(int fd, uint16_t progressMode, ProgressFunction progress) {
    WorkBuffer* buffer = createFileBuffer("(unnamed)", progressMode, progress);
    if (buffer == nullptr) {
        ::close(fd);
        return nullptr;
    }
    storeOf(buffer->context)->unnamed = fd;
    return buffer;
}

void releaseFileBuffer(WorkBuffer* buffer, int deleteFile) {
    if (!isFileBuffer(buffer)) {
        return;
    }
    FileStore* store = storeOf(buffer->context);
    // For an unnamed store this leaves the descriptor open, so the step below closes it exactly
    // once.
    closeFile(store);
    if (store->unnamed >= 0) {
        // Nothing to delete: the file has no name.
        ::close(store->unnamed);
    } else if (deleteFile == 1) {
        ::unlink(store->name);
    }
    releaseBlock(store);
    releaseBlock(buffer);
}

}  // namespace rawmill
