#pragma once

#include <cstdint>

#include "rawmill/rawmill.h"

namespace rawmill {

// Calls on a StreamInterface (the caller's streams and the work buffers alike) that return their
// result instead of storing it. Every call through a stream's function pointers goes through here.
namespace stream {

// The functions a use needs, or-ed together for `provides`.
enum Call : unsigned {
    kOpen = 1u << 0,
    kClose = 1u << 1,
    kRead = 1u << 2,
    kWrite = 1u << 3,
    kSeek = 1u << 4,
    kTell = 1u << 5,
    kProgress = 1u << 6,
};

// False for a null stream or one without every function in `calls`.
[[nodiscard]] bool provides(const StreamInterface* s, unsigned calls);

[[nodiscard]] int32_t open(StreamInterface* s, uint32_t mode);
[[nodiscard]] int32_t close(StreamInterface* s);
[[nodiscard]] int32_t seek(StreamInterface* s, uint32_t origin, int32_t offset);
// Seeks from the start; 32 when the position is not representable as a stream offset.
[[nodiscard]] int32_t seekTo(StreamInterface* s, uint64_t position);
[[nodiscard]] int32_t tell(StreamInterface* s, uint32_t& position);
// `moved` receives the bytes actually read or written.
[[nodiscard]] int32_t read(StreamInterface* s, void* buffer, uint32_t count, uint32_t& moved);
[[nodiscard]] int32_t write(StreamInterface* s, const void* buffer, uint32_t count,
                            uint32_t& moved);
// A write that must take every byte: a destination that reports success for fewer has still
// lost the rest, and that is RESULT_FILE_WRITE.
[[nodiscard]] int32_t writeAll(StreamInterface* s, const void* buffer, uint32_t count);
[[nodiscard]] int32_t progress(StreamInterface* s, int32_t percent);

}  // namespace stream

// A stream this code opened: closed on every exit (the result of that close is not used) unless
// closed before through `close`, whose result the caller reports.
class OpenedStream {
  public:
    OpenedStream() = default;
    ~OpenedStream() { closeQuietly(); }
    OpenedStream(const OpenedStream&) = delete;
    OpenedStream& operator=(const OpenedStream&) = delete;

    // Opens `s`; only a stream that opened is closed later.
    [[nodiscard]] int32_t open(StreamInterface* s, uint32_t mode);
    [[nodiscard]] int32_t close();
    // Closes without looking at the result, as the destructor does.
    void closeQuietly();

    StreamInterface* get() const { return stream_; }

  private:
    StreamInterface* stream_ = nullptr;
};

}  // namespace rawmill
