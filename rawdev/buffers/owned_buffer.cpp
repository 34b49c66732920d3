/*
 * Releases a held work buffer through the function for its kind, and hands new temporary-file
 * buffers to an owner.
 */
#include "buffers/owned_buffer.h"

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
    const int fd = openUnnamedTemporaryFile(nullptr);
    if (fd < 0) {
        return RESULT_IO_FAILURE;
    }
    // The descriptor belongs to this call even when it fails, so it is not closed here.
    WorkBuffer* buffer = createUnnamedFileBuffer(fd, PROGRESS_NONE, nullptr);
    if (buffer == nullptr) {
        return RESULT_IO_FAILURE;
    }
    owner.reset(buffer);
    return RESULT_OK;
}

}  // namespace rawmill
