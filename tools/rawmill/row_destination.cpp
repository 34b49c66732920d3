/*
 * Adapts a row sink and a watch to the library's stream of function pointers. The stream's context
 * points back to the RowDestination, so the captureless lambdas reach its members through self().
 * Each write goes to take(), and a refused row leaves its reason in failure_.
 */
#include "row_destination.h"

#include <cerrno>

#include "file_stream.h"

namespace rawmill_tool {

namespace {

// What the destination answers when the sink refuses a row; the reason is its own.
constexpr int32_t kSinkFailure = kFileStreamFailure | EIO;

}  // namespace

RowDestination* RowDestination::self(void* context) {
    return static_cast<RowDestination*>(context);
}

RowDestination::RowDestination(Sink sink, DevelopmentWatch& watch)
    : sink_(std::move(sink)), watch_(watch) {
    // The stream holds this object's address, so the object must outlive the library's use of it.
    stream_.context = this;
    stream_.kind2 = 2;
    stream_.progressMode = RAWMILL_PROGRESS_INTERMEDIATE;
    stream_.open = [](void*, uint32_t, int32_t* r) { *r = 0; };
    stream_.close = [](void*, int32_t* r) { *r = 0; };
    stream_.read = [](void*, void*, uint32_t* count, int32_t* r) {
        *count = 0;
        *r = kFileStreamFailure | EBADF;
    };
    stream_.write = [](void* c, const void* buffer, uint32_t* count, int32_t* r) {
        *r = self(c)->take(static_cast<const uint8_t*>(buffer), *count);
        if (*r != 0) {
            *count = 0;
        }
    };
    stream_.seek = [](void*, uint32_t, int32_t, int32_t* r) -> uint32_t {
        *r = kFileStreamFailure | ESPIPE;
        return 0;
    };
    stream_.tell = [](void* c, int32_t* r) -> uint32_t {
        *r = 0;
        return self(c)->delivered_;
    };
    stream_.progress = [](void* c, int32_t percent, int32_t* r) {
        *r = self(c)->watch_.report(percent) ? RAWMILL_RESULT_STOPPED : 0;
    };
}

int32_t RowDestination::take(const uint8_t* row, uint32_t bytes) {
    // Asked before the sink, so a stop keeps the row from being written. The counts grow only for
    // accepted rows, which keeps tell() in step.
    if (watch_.shouldStop()) {
        return RAWMILL_RESULT_STOPPED;
    }
    if (!sink_(row, bytes, failure_)) {
        return kSinkFailure;
    }
    ++rows_;
    delivered_ += bytes;
    return 0;
}

}  // namespace rawmill_tool
