#pragma once

#include <cstdint>

#include "buffers/host_stream.h"
#include "buffers/work_buffer.h"
#include "rawmill/rawmill.h"

namespace rawmill {

// Owns one work buffer of either kind and releases it, deleting a temporary file, when it goes
// out of scope or is reset.
class OwnedBuffer {
  public:
    OwnedBuffer() = default;
    explicit OwnedBuffer(WorkBuffer* buffer) : buffer_(buffer) {}
    ~OwnedBuffer() { reset(); }
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;

    WorkBuffer* get() const { return buffer_; }
    explicit operator bool() const { return buffer_ != nullptr; }
    void reset(WorkBuffer* buffer = nullptr);

  private:
    WorkBuffer* buffer_ = nullptr;
};

// A file work buffer on a fresh nameless temporary file, gone with the process however it ends.
// 32 when the file or the buffer cannot be made; then no file is left behind.
[[nodiscard]] int32_t makeTemporaryFileBuffer(OwnedBuffer& owner);

}  // namespace rawmill
