#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rawmill/rawmill.h"

namespace rawmill_tool {

// What a development's caller checks from the library's callbacks: whether to stop, and how far
// it has come.
class DevelopmentWatch {
  public:
    virtual ~DevelopmentWatch() = default;
    // True once the development must stop.
    virtual bool shouldStop() = 0;
    // A progress report; true when the development must stop.
    virtual bool report(int32_t percent) = 0;
};

// The write-only destination handed to the library: each delivered row goes to `sink`, progress
// to the watch, and either can stop the development. Reading and seeking are refused.
class RowDestination {
  public:
    // Takes one row; false with `error` set when it cannot.
    using Sink = std::function<bool(const uint8_t* row, uint32_t bytes, std::string& error)>;

    RowDestination(Sink sink, DevelopmentWatch& watch);
    RowDestination(const RowDestination&) = delete;
    RowDestination& operator=(const RowDestination&) = delete;

    StreamInterface* stream() { return &stream_; }
    uint32_t rowsTaken() const { return rows_; }
    // Why the sink refused a row; empty when it never did.
    const std::string& failure() const { return failure_; }

  private:
    static RowDestination* self(void* context);
    int32_t take(const uint8_t* row, uint32_t bytes);

    Sink sink_;
    DevelopmentWatch& watch_;
    StreamInterface stream_{};
    uint32_t rows_ = 0;
    uint32_t delivered_ = 0;
    std::string failure_;
};

}  // namespace rawmill_tool
