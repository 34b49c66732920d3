// Row bands: the picture's rows split into bands that worker threads develop on graphs of their
// own, each band primed at its first row so that its rows come out as the single pass makes them.
// The calling thread alone talks to the caller's destination: it hands the rows on in order and
// reports progress exactly as the single pass does.
#pragma once

#include <cstdint>

#include "buffers/work_buffer.h"
#include "input/picture_properties.h"
#include "rawmill/rawmill.h"

namespace rawmill {

struct DevelopState;

// Environment variable that sets how many threads a development uses (1 = the single pass).
inline constexpr const char* kThreadsVariable = "RAWMILL_THREADS";
inline constexpr int32_t kMaxThreads = 64;

// RAWMILL_THREADS when it holds a whole number 1..kMaxThreads, else the online cores.
int32_t developmentThreads();

// Intermediate progress of the row loop: before every row after the first, once the percentage
// has moved kProgressStep on since the last report.
class RowProgress {
  public:
    static constexpr int32_t kProgressStep = 12;

    RowProgress(StreamInterface* destination, int32_t lastRow);

    // The caller's status from the progress callback (0 when none is due).
    [[nodiscard]] int32_t beforeRow(int32_t y);

  private:
    StreamInterface* destination_;
    int32_t lastRow_;
    int32_t lastReported_ = 0;
    bool reports_;
};

// Develops rows geometry.firstRow()..lastRow() of the plane in `store` with `threads` workers
// (2..kMaxThreads) into the open `destination`. 0, the first failure in row order, or the
// caller's stop status; the workers have ended and everything they took is freed on return.
[[nodiscard]] int32_t deliverRowsInBands(WorkBuffer* store, const PictureGeometry& geometry,
                                         int32_t outputMode, const DevelopState& state,
                                         StreamInterface* destination, int32_t threads);

}  // namespace rawmill
