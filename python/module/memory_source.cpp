/*
 * Presents a block of bytes in memory as the read-only stream of callbacks the library works with.
 * The callbacks are captureless lambdas that find their object through the context pointer, and
 * read, seek and tell share its one position, which open sets back to zero.
 */
#include "memory_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_stream.h"

namespace rawmill_python {

MemorySource::MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    // The stream points back at this object, so the object must stay at its address while the
    // stream is in use.
    stream_.context = this;
    stream_.kind2 = 2;
    stream_.progressMode = PROGRESS_NONE;
    stream_.open = [](void* c, uint32_t mode, int32_t* result) {
        self(c)->position_ = 0;
        *result = (mode & 0xFFFF) == OPEN_READ ? 0 : rawmill_tool::kFileStreamFailure | EROFS;
    };
    stream_.close = [](void*, int32_t* result) { *result = 0; };
    stream_.read = [](void* c, void* buffer, uint32_t* count, int32_t* result) {
        MemorySource* s = self(c);
        // A seek may leave the position past the end; min then makes left 0 instead of wrapping.
        // With 100 bytes, position 90 and 32 asked for, 10 are read.
        const size_t left = s->bytes_.size() - std::min<size_t>(s->position_, s->bytes_.size());
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(*count, left));
        if (n != 0) {
            std::memcpy(buffer, s->bytes_.data() + s->position_, n);
        }
        s->position_ += n;
        *count = n;
        *result = 0;
    };
    stream_.write = [](void*, const void*, uint32_t* count, int32_t* result) {
        *count = 0;
        *result = rawmill_tool::kFileStreamFailure | EROFS;
    };
    // Like a file: a position before the start is refused, one past the end is allowed.
    stream_.seek = [](void* c, uint32_t origin, int32_t offset, int32_t* result) -> uint32_t {
        MemorySource* s = self(c);
        int64_t target = offset;
        if ((origin & 0xFFFF) == SEEK_CURRENT) {
            target += s->position_;
        } else if ((origin & 0xFFFF) == SEEK_FROM_END) {
            target += static_cast<int64_t>(s->bytes_.size());
        }
        // Computed in 64 bits, so position 10 with offset -20 gives -10 and is refused, leaving
        // the position unchanged.
        if (target < 0 || target > int64_t{UINT32_MAX}) {
            *result = rawmill_tool::kFileStreamFailure | EINVAL;
            return 0;
        }
        s->position_ = static_cast<uint32_t>(target);
        *result = 0;
        return s->position_;
    };
    stream_.tell = [](void* c, int32_t* result) -> uint32_t {
        *result = 0;
        return self(c)->position_;
    };
}

MemorySource* MemorySource::self(void* context) {
    return static_cast<MemorySource*>(context);
}

}  // namespace rawmill_python
