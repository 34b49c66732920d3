/*
 * Wraps a stream in another whose functions forward to it, with a stop check in front of each
 * read. The functions are plain pointers without captures, so the wrapper travels as their
 * `context`; source and watch are held by pointer and reference and must outlive it.
 */
#include "watched_source.h"

namespace rawmill_python {

WatchedSource* WatchedSource::self(void* context) {
    return static_cast<WatchedSource*>(context);
}

WatchedSource::WatchedSource(StreamInterface* source, CallWatch& watch)
    : source_(source), watch_(watch) {
    // Copying first keeps the source's remaining fields; the context and the function pointers are
    // replaced below.
    stream_ = *source;
    stream_.context = this;
    stream_.open = [](void* c, uint32_t mode, int32_t* r) {
        StreamInterface* s = self(c)->source_;
        s->open(s->context, mode, r);
    };
    stream_.close = [](void* c, int32_t* r) {
        StreamInterface* s = self(c)->source_;
        s->close(s->context, r);
    };
    stream_.read = [](void* c, void* buffer, uint32_t* count, int32_t* r) {
        if (self(c)->watch_.shouldStop()) {
            *count = 0;
            *r = RAWMILL_RESULT_STOPPED;
            return;
        }
        StreamInterface* s = self(c)->source_;
        s->read(s->context, buffer, count, r);
    };
    stream_.write = [](void* c, const void* buffer, uint32_t* count, int32_t* r) {
        StreamInterface* s = self(c)->source_;
        s->write(s->context, buffer, count, r);
    };
    stream_.seek = [](void* c, uint32_t origin, int32_t offset, int32_t* r) -> uint32_t {
        StreamInterface* s = self(c)->source_;
        return s->seek(s->context, origin, offset, r);
    };
    stream_.tell = [](void* c, int32_t* r) -> uint32_t {
        StreamInterface* s = self(c)->source_;
        return s->tell(s->context, r);
    };
    // A copied progress function would be called with this object as its context instead of the
    // source's.
    stream_.progress = nullptr;
}

}  // namespace rawmill_python
