// Streams over memory for the tests and benchmarks that develop without files: a RAW source over
// bytes held in memory, and a destination that hands each write to a function.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <utility>

#include "rawmill/rawmill.h"

namespace rawmill::testing {

// Counts its opens and closes, so that a test sees the source closed on every path.
class MemorySource {
  public:
    // `bytes` must outlive the source.
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {
        stream_.context = this;
        stream_.progressMode = PROGRESS_NONE;
        stream_.open = [](void* c, uint32_t, int32_t* r) {
            ++self(c)->opens;
            self(c)->position_ = 0;
            *r = 0;
        };
        stream_.close = [](void* c, int32_t* r) {
            ++self(c)->closes;
            *r = 0;
        };
        stream_.read = [](void* c, void* buffer, uint32_t* count, int32_t* r) {
            MemorySource* s = self(c);
            const uint32_t size = uint32_t(s->bytes_.size());
            *count = std::min(*count, size - std::min(s->position_, size));
            if (*count != 0) {
                std::memcpy(buffer, s->bytes_.data() + s->position_, *count);
            }
            s->position_ += *count;
            *r = 0;
        };
        stream_.seek = [](void* c, uint32_t origin, int32_t offset, int32_t* r) {
            MemorySource* s = self(c);
            const int64_t size = int64_t(s->bytes_.size());
            const int64_t base = (origin & 0xFFFF) == SEEK_FROM_END  ? size
                                 : (origin & 0xFFFF) == SEEK_CURRENT ? s->position_
                                                                     : 0;
            s->position_ = uint32_t(std::clamp<int64_t>(base + offset, 0, size));
            *r = 0;
            return s->position_;
        };
        stream_.tell = [](void* c, int32_t* r) {
            *r = 0;
            return self(c)->position_;
        };
    }
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;

    StreamInterface* get() { return &stream_; }

    int opens = 0;
    int closes = 0;

  private:
    static MemorySource* self(void* context) { return static_cast<MemorySource*>(context); }

    std::span<const uint8_t> bytes_;
    uint32_t position_ = 0;
    StreamInterface stream_{};
};

// A destination without progress reports whose writes go to `sink`.
class SinkDestination {
  public:
    // Takes one write; answers the result code the library is given.
    using Sink = std::function<int32_t(const uint8_t* buffer, uint32_t count)>;

    explicit SinkDestination(Sink sink) : sink_(std::move(sink)) {
        stream_.context = this;
        stream_.progressMode = PROGRESS_NONE;
        stream_.open = [](void*, uint32_t, int32_t* r) { *r = 0; };
        stream_.close = [](void*, int32_t* r) { *r = 0; };
        stream_.write = [](void* c, const void* buffer, uint32_t* count, int32_t* r) {
            *r = static_cast<SinkDestination*>(c)->sink_(static_cast<const uint8_t*>(buffer),
                                                         *count);
        };
    }
    SinkDestination(const SinkDestination&) = delete;
    SinkDestination& operator=(const SinkDestination&) = delete;

    StreamInterface* get() { return &stream_; }

  private:
    Sink sink_;
    StreamInterface stream_{};
};

}  // namespace rawmill::testing
