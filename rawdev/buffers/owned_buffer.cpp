#include "buffers/owned_buffer.h"

#include <cstdio>

#include "buffers/temporary_name.h"

namespace rawmill {

namespace stream {

int32_t open(StreamInterface* s, uint32_t mode) {
    int32_t result = RESULT_OK;
    s->open(s->context, mode, &result);
    return result;
}

int32_t close(StreamInterface* s) {
    int32_t result = RESULT_OK;
    s->close(s->context, &result);
    return result;
}

int32_t seekTo(StreamInterface* s, uint64_t position) {
    if (position > INT32_MAX) {
        return RESULT_IO_FAILURE;
    }
    int32_t result = RESULT_OK;
    s->seek(s->context, SEEK_START, static_cast<int32_t>(position), &result);
    return result;
}

int32_t read(StreamInterface* s, void* buffer, uint32_t count, uint32_t& moved) {
    int32_t result = RESULT_OK;
    moved = count;
    s->read(s->context, buffer, &moved, &result);
    return result;
}

int32_t write(StreamInterface* s, const void* buffer, uint32_t count, uint32_t& moved) {
    int32_t result = RESULT_OK;
    moved = count;
    s->write(s->context, buffer, &moved, &result);
    return result;
}

}  // namespace stream

void OwnedBuffer::reset(WorkBuffer* buffer) {
    if (buffer_ != nullptr) {
        if (isMemoryBuffer(buffer_)) {
            releaseMemoryBuffer(buffer_, 1);
        } else {
            releaseFileBuffer(buffer_, 1);
        }
    }
    buffer_ = buffer;
}

int32_t makeTemporaryFileBuffer(OwnedBuffer& owner) {
    char name[kTemporaryNameCapacity];
    if (makeTemporaryName(nullptr, name, sizeof name) != RESULT_OK) {
        return RESULT_IO_FAILURE;
    }
    WorkBuffer* buffer = createFileBuffer(name, PROGRESS_NONE, nullptr);
    if (buffer == nullptr) {
        // The name routine made the file; nobody else will delete it.
        std::remove(name);
        return RESULT_IO_FAILURE;
    }
    owner.reset(buffer);
    return RESULT_OK;
}

}  // namespace rawmill
