#pragma once

#include <cstdint>
#include <vector>

#include "rawmill/rawmill.h"

namespace rawmill_python {

// A read-only source over a copy of the caller's bytes: the copy is the module's own, so that
// nothing the caller does to its object while the GIL is released can change the bytes under
// the library.
class MemorySource {
  public:
    explicit MemorySource(std::vector<uint8_t> bytes);
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;

    StreamInterface* stream() { return &stream_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    static MemorySource* self(void* context);

    std::vector<uint8_t> bytes_;
    uint32_t position_ = 0;
    StreamInterface stream_{};
};

}  // namespace rawmill_python
