// Row bands: the picture's rows split into bands that worker threads develop on graphs of their
// own, each band primed at its first row so that its rows come out as the single pass makes them.
// The calling thread alone talks to the caller's destination: it hands the rows on in order and
// reports progress exactly as the single pass does.
#pragma once

#include <cstdint>
#include <memory>

#include "buffers/work_buffer.h"
#include "entry/thread_budget.h"
#include "input/picture_properties.h"
#include "rawmill/rawmill.h"

namespace rawmill {

struct DevelopState;
class BandRun;
class PlaneFeed;

// The cores the process may use (see availableCores), 1..kMaxThreads: a development's thread
// count when the caller sets none.
int32_t defaultDevelopmentThreads();

// Band workers together hold at most this much beyond the plane (their graphs and the rows waiting
// for their turn), whatever the thread count; one worker may exceed it on a picture that needs it.
inline constexpr uint64_t kBandMemoryBudget = uint64_t{128} << 20;

// What one band worker holds at most for a picture of this geometry: its graph and the rows of
// its band.
uint64_t bandWorkerBytes(const PictureGeometry& geometry);

// The address space a worker thread may take beyond its work: its stack and a malloc arena.
uint64_t workerThreadAddressSpace();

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

// Rows geometry.firstRow()..lastRow() of the plane in `store` developed by `threads` workers
// (2..kMaxThreads). The workers start before delivery; with a `feed` they may start while the
// plane is still being decoded, each waiting for the lines it reads.
class BandDevelopment {
  public:
    BandDevelopment(WorkBuffer* store, const PictureGeometry& geometry, int32_t outputMode,
                    const DevelopState& state, int32_t threads, PlaneFeed* feed = nullptr);
    // Stops and joins the workers; a feed must have been completed or abandoned first.
    ~BandDevelopment();
    BandDevelopment(const BandDevelopment&) = delete;
    BandDevelopment& operator=(const BandDevelopment&) = delete;

    // Starts the workers; when the system refuses a thread, the bands go to those already
    // running. False when none could be started (nothing has been delivered then).
    bool start();
    // Hands the rows on to the open `destination` in order, with progress as the single pass
    // reports it: 0, the first failure in row order, or the caller's stop status. The workers
    // have ended on return.
    [[nodiscard]] int32_t deliver(StreamInterface* destination);

  private:
    std::unique_ptr<BandRun> run_;
};

// Develops rows geometry.firstRow()..lastRow() of the plane in `store` with `threads` workers
// (2..kMaxThreads) into the open `destination`. 0, the first failure in row order, or the
// caller's stop status; the workers have ended and everything they took is freed on return.
[[nodiscard]] int32_t deliverRowsInBands(WorkBuffer* store, const PictureGeometry& geometry,
                                         int32_t outputMode, const DevelopState& state,
                                         StreamInterface* destination, int32_t threads);

}  // namespace rawmill
