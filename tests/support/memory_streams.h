// Streams over memory for the tests and benchmarks that develop without files: a source over a
// container held in memory, and a destination that hands each write to a function.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <utility>

#include "rawmill/rawmill.h"

namespace rawmill::testing {

class MemoryStreams {
  public:
    // Takes one write; answers the result code the library is given.
    using Sink = std::function<int32_t(const uint8_t* buffer, uint32_t count)>;

    // `in` must outlive the streams.
    MemoryStreams(std::span<const uint8_t> in, Sink sink) : in_(in), sink_(std::move(sink)) {
        source_.context = destination_.context = this;
        source_.progressMode = destination_.progressMode = PROGRESS_NONE;
        source_.open = [](void* c, uint32_t, int32_t* r) {
            self(c)->position_ = 0;
            *r = 0;
        };
        destination_.open = [](void*, uint32_t, int32_t* r) { *r = 0; };
        source_.close = destination_.close = [](void*, int32_t* r) { *r = 0; };
        source_.read = [](void* c, void* buffer, uint32_t* count, int32_t* r) {
            MemoryStreams* s = self(c);
            const uint32_t size = uint32_t(s->in_.size());
            *count = std::min(*count, size - std::min(s->position_, size));
            std::memcpy(buffer, s->in_.data() + s->position_, *count);
            s->position_ += *count;
            *r = 0;
        };
        source_.seek = [](void* c, uint32_t origin, int32_t offset, int32_t* r) {
            MemoryStreams* s = self(c);
            const int64_t size = int64_t(s->in_.size());
            const int64_t base = (origin & 0xFFFF) == SEEK_FROM_END  ? size
                                 : (origin & 0xFFFF) == SEEK_CURRENT ? s->position_
                                                                     : 0;
            s->position_ = uint32_t(std::clamp<int64_t>(base + offset, 0, size));
            *r = 0;
            return s->position_;
        };
        source_.tell = [](void* c, int32_t* r) {
            *r = 0;
            return self(c)->position_;
        };
        destination_.write = [](void* c, const void* buffer, uint32_t* count, int32_t* r) {
            *r = self(c)->sink_(static_cast<const uint8_t*>(buffer), *count);
        };
    }
    MemoryStreams(const MemoryStreams&) = delete;
    MemoryStreams& operator=(const MemoryStreams&) = delete;

    StreamInterface* source() { return &source_; }
    StreamInterface* destination() { return &destination_; }

  private:
    static MemoryStreams* self(void* context) { return static_cast<MemoryStreams*>(context); }

    std::span<const uint8_t> in_;
    Sink sink_;
    uint32_t position_ = 0;
    StreamInterface source_{};
    StreamInterface destination_{};
};

}  // namespace rawmill::testing
