/*
 * Turns the stream functions' out-parameter results into return values and gives an opened stream
 * an owner. The helpers preset the result to RESULT_OK, so a stream function that stores nothing
 * counts as success, and they call the pointers without a null check: `provides` has to be asked
 * first. OpenedStream uses them to pair a successful open with one close.
 */
#include "buffers/host_stream.h"

namespace rawmill {

namespace stream {

bool provides(const StreamInterface* s, unsigned calls) {
    if (s == nullptr) {
        return false;
    }
    // The order matches the bits of `Call`: kRead | kSeek is 4 + 16 = 20, which tests entries 2
    // and 4 alone.
    const bool present[] = {s->open != nullptr,    s->close != nullptr, s->read != nullptr,
                            s->write != nullptr,   s->seek != nullptr,  s->tell != nullptr,
                            s->progress != nullptr};
    for (unsigned i = 0; i < sizeof present; ++i) {
        if ((calls & (1u << i)) != 0 && !present[i]) {
            return false;
        }
    }
    return true;
}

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

int32_t seek(StreamInterface* s, uint32_t origin, int32_t offset) {
    int32_t result = RESULT_OK;
    s->seek(s->context, origin, offset, &result);
    return result;
}

int32_t seekTo(StreamInterface* s, uint64_t position) {
    // The stream's offset is signed: 2147483647 is the last position that fits, and 2147483648 is
    // refused.
    if (position > INT32_MAX) {
        return RESULT_IO_FAILURE;
    }
    return seek(s, SEEK_START, static_cast<int32_t>(position));
}

int32_t tell(StreamInterface* s, uint32_t& position) {
    int32_t result = RESULT_OK;
    position = s->tell(s->context, &result);
    return result;
}

int32_t read(StreamInterface* s, void* buffer, uint32_t count, uint32_t& moved) {
    int32_t result = RESULT_OK;
    // `moved` carries the request in and the byte count out.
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

int32_t writeAll(StreamInterface* s, const void* buffer, uint32_t count) {
    uint32_t moved = 0;
    const int32_t result = write(s, buffer, count, moved);
    if (result != RESULT_OK) {
        return result;
    }
    return moved == count ? RESULT_OK : RESULT_FILE_WRITE;
}

int32_t progress(StreamInterface* s, int32_t percent) {
    int32_t result = RESULT_OK;
    s->progress(s->context, percent, &result);
    return result;
}

}  // namespace stream

int32_t OpenedStream::open(StreamInterface* s, uint32_t mode) {
    // A stream still held is closed first, so it is not lost; after a failed open nothing is held.
    closeQuietly();
    const int32_t result = stream::open(s, mode);
    if (result == RESULT_OK) {
        stream_ = s;
    }
    return result;
}

int32_t OpenedStream::close() {
    StreamInterface* s = stream_;
    // Cleared before the call, so a later close, such as the destructor's, finds null and does not
    // close the stream twice.
    stream_ = nullptr;
    return s == nullptr ? RESULT_OK : stream::close(s);
}

void OpenedStream::closeQuietly() {
    [[maybe_unused]] const int32_t ignored = close();
}

}  // namespace rawmill
