/*
 * Lets the library work on a named file through a table of callbacks over C stdio. The constructor
 * only fills the table; the library's open call opens the file, and read, write, seek and tell
 * answer EBADF until then. Each callback finds its object through `context` and reports 0 or
 * kFileStreamFailure with errno in the low 16 bits, which failureText() unpacks.
 */
#include "file_stream.h"

#include <cerrno>
#include <cstdio>

namespace rawmill_tool {

namespace {

FileStream* self(void* context) {
    return static_cast<FileStream*>(context);
}

int32_t failure() {
    // Must run straight after the failing call, before anything else can change errno.
    return kFileStreamFailure | (errno & 0xFFFF);
}

}  // namespace

FileStream::FileStream(std::string path) : path_(std::move(path)) {
    // The table points back at this object, so it has to stay at the same address for as long as
    // the library uses the stream.
    stream_.context = this;
    stream_.kind2 = 2;
    stream_.progressMode = PROGRESS_NONE;
    stream_.open = &FileStream::open;
    stream_.close = &FileStream::close;
    stream_.read = &FileStream::read;
    stream_.write = &FileStream::write;
    stream_.seek = &FileStream::seek;
    stream_.tell = &FileStream::tell;
}

FileStream::~FileStream() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void FileStream::open(void* context, uint32_t mode, int32_t* result) {
    FileStream* s = self(context);
    // Opening again first closes the earlier file, so the handle is not leaked and reading
    // restarts at the beginning.
    if (s->file_ != nullptr) {
        std::fclose(s->file_);
        s->file_ = nullptr;
    }
    switch (mode & 0xFFFF) {
        case OPEN_READ:
            s->file_ = std::fopen(s->path_.c_str(), "rb");
            break;
        case OPEN_UPDATE:
            s->file_ = std::fopen(s->path_.c_str(), "r+b");
            // "r+b" keeps the contents but cannot create a file, and "w+b" would empty one. The
            // second is therefore tried only when the file is missing; a refusal for lack of
            // permission stays a failure.
            if (s->file_ == nullptr && errno == ENOENT) {
                s->file_ = std::fopen(s->path_.c_str(), "w+b");
            }
            break;
        default:
            s->file_ = std::fopen(s->path_.c_str(), "w+b");
            break;
    }
    *result = s->file_ != nullptr ? 0 : failure();
}

void FileStream::close(void* context, int32_t* result) {
    FileStream* s = self(context);
    *result = 0;
    // fclose() writes out what is still buffered, so a full disk may show only here. Closing a
    // stream that is not open succeeds.
    if (s->file_ != nullptr && std::fclose(s->file_) != 0) {
        *result = failure();
    }
    // Cleared even after a failure, since fclose() ends the handle either way and the destructor
    // must not close it again.
    s->file_ = nullptr;
}

// `count` carries the wanted bytes in and the bytes read out. The end of the file is no failure:
// asking for 512 with 100 left gives 100 and result 0.
void FileStream::read(void* context, void* buffer, uint32_t* count, int32_t* result) {
    FileStream* s = self(context);
    if (s->file_ == nullptr) {
        *count = 0;
        *result = kFileStreamFailure | EBADF;
        return;
    }
    *count = static_cast<uint32_t>(std::fread(buffer, 1, *count, s->file_));
    *result = std::ferror(s->file_) != 0 ? failure() : 0;
}

void FileStream::write(void* context, const void* buffer, uint32_t* count, int32_t* result) {
    FileStream* s = self(context);
    if (s->file_ == nullptr) {
        *count = 0;
        *result = kFileStreamFailure | EBADF;
        return;
    }
    // Kept because `*count` is overwritten next. Unlike a short read, a short write is a failure.
    const uint32_t wanted = *count;
    *count = static_cast<uint32_t>(std::fwrite(buffer, 1, wanted, s->file_));
    *result = *count == wanted ? 0 : failure();
}

uint32_t FileStream::seek(void* context, uint32_t origin, int32_t offset, int32_t* result) {
    FileStream* s = self(context);
    if (s->file_ == nullptr) {
        *result = kFileStreamFailure | EBADF;
        return 0;
    }
    // Any origin other than the two tested below counts from the start.
    int whence = SEEK_SET;
    if ((origin & 0xFFFF) == SEEK_CURRENT) {
        whence = SEEK_CUR;
    } else if ((origin & 0xFFFF) == SEEK_FROM_END) {
        whence = SEEK_END;
    }
    if (std::fseek(s->file_, offset, whence) != 0) {
        *result = failure();
        return 0;
    }
    return tell(context, result);
}

uint32_t FileStream::tell(void* context, int32_t* result) {
    FileStream* s = self(context);
    if (s->file_ == nullptr) {
        *result = kFileStreamFailure | EBADF;
        return 0;
    }
    const long position = std::ftell(s->file_);
    // Without this test a position of 4294967296 would be cut to 32 bits and come back as 0.
    if (position < 0 || position > long{UINT32_MAX}) {
        *result = failure();
        return 0;
    }
    *result = 0;
    return static_cast<uint32_t>(position);
}

}  // namespace rawmill_tool
