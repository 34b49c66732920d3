#pragma once

#include "call_watch.h"
#include "rawmill/rawmill.h"

namespace rawmill_python {

// The source as the library sees it during a development: each read first asks the watch, so
// that a stop reaches the library while it is still decoding the sensor data, before any row or
// progress report. A stopped read answers RAWMILL_RESULT_STOPPED, which the library passes on.
class WatchedSource {
  public:
    WatchedSource(StreamInterface* source, CallWatch& watch);
    WatchedSource(const WatchedSource&) = delete;
    WatchedSource& operator=(const WatchedSource&) = delete;

    StreamInterface* stream() { return &stream_; }

  private:
    static WatchedSource* self(void* context);

    StreamInterface* source_;
    CallWatch& watch_;
    StreamInterface stream_{};
};

}  // namespace rawmill_python
