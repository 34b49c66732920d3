#include "buffers/owned_buffer.h"

#include <cstdio>

#include "buffers/temporary_name.h"

namespace rawmill {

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
