#include "entry/row_bands.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "buffers/host_stream.h"
#include "entry/plane_feed.h"
#include "entry/run_development.h"

namespace rawmill {

int32_t defaultDevelopmentThreads() {
    return availableCores();
}

RowProgress::RowProgress(StreamInterface* destination, int32_t lastRow)
    : destination_(destination),
      lastRow_(lastRow),
      reports_(destination->progressMode == PROGRESS_INTERMEDIATE &&
               destination->progress != nullptr) {}

int32_t RowProgress::beforeRow(int32_t y) {
    if (!reports_) {
        return RESULT_OK;
    }
    const int32_t percent = 100 * y / lastRow_;
    if (static_cast<int16_t>(percent) < static_cast<int16_t>(lastReported_ + kProgressStep)) {
        return RESULT_OK;
    }
    lastReported_ = percent;
    return stream::progress(destination_, percent);
}

namespace {

// Rows of a band beyond this many bytes would cost more memory than their priming saves.
constexpr int64_t kSlotBytes = int64_t{2} << 20;
constexpr int32_t kMinBandRows = 8;
constexpr int32_t kMaxBandRows = 1024;
// A development graph's rings, measured (bench_rawdev_entry, BM_PeakMemory): at most this much
// per sensor column.
constexpr uint64_t kGraphBytesPerColumn = 3840;
// glibc gives a thread the soft stack limit, or this much when there is none, and reserves up
// to this much address space for the malloc arena a new thread may get.
constexpr uint64_t kDefaultStackBytes = uint64_t{8} << 20;
constexpr uint64_t kMallocArenaBytes = uint64_t{64} << 20;

}  // namespace

uint64_t workerThreadAddressSpace() {
    rlimit limit{};
    const uint64_t stack = getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
                               ? kDefaultStackBytes
                               : limit.rlim_cur;
    return stack + kMallocArenaBytes;
}

uint64_t bandWorkerBytes(const PictureGeometry& geometry) {
    // 16-bit rows, the larger kind; a band keeps at least kMinBandRows of them.
    const uint64_t rowBytes = (uint64_t{geometry.lastColumn()} - geometry.firstColumn() + 1) * 6;
    const uint64_t bandBytes = std::max<uint64_t>(kSlotBytes, kMinBandRows * rowBytes);
    return kGraphBytesPerColumn * geometry.sensorWidth() + bandBytes;
}

namespace {

// The plane's store shared by the band graphs: each graph's reader sees a stream of its own, and
// a seek with its read happen under one lock, so no reader moves another's position. The store
// is opened once, at the first band's first read, and closed once, after the last band, so it
// sees the same calls however the bands interleave.
struct SharedStore {
    WorkBuffer* store;
    PlaneFeed* feed = nullptr;  // set while the plane is still being decoded
    std::mutex lock;
    bool opened = false;

    void close() {
        if (opened && stream::provides(store, stream::kClose)) {
            [[maybe_unused]] const int32_t ignored = stream::close(store);
        }
        opened = false;
    }
};

struct StoreView {
    SharedStore* shared;
    uint32_t origin = SEEK_START;
    int32_t offset = 0;
};

void viewOpen(void* context, uint32_t mode, int32_t* result) {
    SharedStore& s = *static_cast<StoreView*>(context)->shared;
    const std::lock_guard lock(s.lock);
    *result = RESULT_OK;
    if (!s.opened) {
        *result = stream::open(s.store, mode);
        s.opened = *result == RESULT_OK;
    }
}

void viewClose(void* /*context*/, int32_t* result) {
    *result = RESULT_OK;
}

uint32_t viewSeek(void* context, uint32_t origin, int32_t offset, int32_t* result) {
    auto* view = static_cast<StoreView*>(context);
    view->origin = origin;
    view->offset = offset;
    *result = RESULT_OK;
    return static_cast<uint32_t>(offset);
}

void viewRead(void* context, void* buffer, uint32_t* count, int32_t* result) {
    auto* view = static_cast<StoreView*>(context);
    SharedStore& s = *view->shared;
    if (s.feed != nullptr) {
        // Reads from the start wait for their own lines; any other waits for the whole plane.
        const uint64_t end = (view->origin & 0xFFFF) == SEEK_START && view->offset >= 0
                                 ? uint64_t(view->offset) + *count
                                 : UINT64_MAX;
        if (!s.feed->waitForBytes(end)) {
            *count = 0;
            *result = RESULT_STOPPED;
            return;
        }
    }
    const std::lock_guard lock(s.lock);
    *result = stream::seek(s.store, view->origin, view->offset);
    if (*result == RESULT_OK) {
        *result = stream::read(s.store, buffer, *count, *count);
    }
}

// Rows of one band as the output stage wrote them, to be handed on by the calling thread. One
// per worker: a worker starts its next band once the caller has taken the last.
struct Slot {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> counts;  // bytes of each row's write
    int32_t band = -1;             // the band it holds once ready
    bool ready = false;
    int32_t result = RESULT_OK;  // failure after counts.size() rows
    size_t rowsPerBand = 0;
};

void captureWrite(void* context, const void* buffer, uint32_t* count, int32_t* result) {
    auto* slot = static_cast<Slot*>(context);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (slot->bytes.capacity() == 0) {
        slot->bytes.reserve(slot->rowsPerBand * *count);  // rows are all one size
        slot->counts.reserve(slot->rowsPerBand);
    }
    slot->bytes.insert(slot->bytes.end(), bytes, bytes + *count);
    slot->counts.push_back(*count);
    *result = RESULT_OK;
}

}  // namespace

class BandRun {
  public:
    BandRun(WorkBuffer* store, const PictureGeometry& geometry, int32_t outputMode,
            const DevelopState& state, int32_t threads, PlaneFeed* feed)
        : geometry_(geometry),
          outputMode_(outputMode),
          state_(state),
          threads_(threads),
          slots_(static_cast<size_t>(threads)) {
        shared_.store = store;
        shared_.feed = feed;
        const int32_t rows = geometry.lastRow() - geometry.firstRow() + 1;
        // Several bands per thread even out the load; each band pays for priming its graph.
        // A band waiting for its turn holds all its rows, so their bytes are capped too.
        const int64_t rowBytes = (int64_t{geometry.lastColumn()} - geometry.firstColumn() + 1) * 3 *
                                 (outputMode == 2 ? 2 : 1);
        const int64_t fitting = std::max<int64_t>(kSlotBytes / std::max<int64_t>(rowBytes, 1), 1);
        bandRows_ =
            std::clamp(static_cast<int32_t>(std::min<int64_t>(rows / (2 * threads), fitting)),
                       kMinBandRows, kMaxBandRows);
        bands_ = (rows + bandRows_ - 1) / bandRows_;
        for (Slot& slot : slots_) {
            slot.rowsPerBand = static_cast<size_t>(bandRows_);
        }
    }

    ~BandRun() {
        stopAndJoin();
        shared_.close();
    }

    // Workers wait at a gate until the count that really started is known: a thread the system
    // refuses (a process limit, no room for its stack) leaves its bands to the others, where
    // joining at once would wait forever for a worker blocked on plane lines still to come.
    bool start() {
        try {
            workers_.reserve(static_cast<size_t>(threads_));
            for (int32_t w = 0; w < threads_; ++w) {
                workers_.emplace_back([this, w] { work(w); });
            }
        } catch (const std::exception&) {
            // Those that did start carry on.
        }
        const std::lock_guard lock(mutex_);
        running_ = static_cast<int32_t>(workers_.size());
        gateOpen_ = true;
        changed_.notify_all();
        return running_ > 0;
    }

    int32_t deliver(StreamInterface* destination) {
        RowProgress progress(destination, geometry_.lastRow());
        for (int32_t band = 0; band < bands_; ++band) {
            Slot& slot = slots_[static_cast<size_t>(band % running_)];
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return slot.ready && slot.band == band; });
            }
            const int32_t first = firstRowOf(band);
            size_t at = 0;
            for (size_t i = 0; i <= slot.counts.size(); ++i) {
                const int32_t y = first + static_cast<int32_t>(i);
                const bool failedHere = i == slot.counts.size();
                if (failedHere && (slot.result == RESULT_OK || y > lastRowOf(band))) {
                    break;
                }
                if (y != geometry_.firstRow()) {
                    if (const int32_t status = progress.beforeRow(y); status != RESULT_OK) {
                        return status;
                    }
                }
                if (failedHere) {
                    return slot.result;
                }
                if (const int32_t result =
                        stream::writeAll(destination, slot.bytes.data() + at, slot.counts[i]);
                    result != RESULT_OK) {
                    return result;
                }
                at += slot.counts[i];
            }
            const std::lock_guard lock(mutex_);
            slot.ready = false;
            slot.band = -1;
            changed_.notify_all();
        }
        return RESULT_OK;
    }

    void stopAndJoin() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
            changed_.notify_all();
        }
        for (std::thread& t : workers_) {
            t.join();
        }
        workers_.clear();
    }

  private:
    int32_t firstRowOf(int32_t band) const { return geometry_.firstRow() + band * bandRows_; }
    int32_t lastRowOf(int32_t band) const {
        return std::min<int32_t>(firstRowOf(band) + bandRows_ - 1, geometry_.lastRow());
    }

    void work(int32_t worker) {
        int32_t running = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || gateOpen_; });
            running = running_;
        }
        if (running == 0) {
            return;  // stopped before the gate opened
        }
        for (int32_t band = worker; band < bands_; band += running) {
            Slot& slot = slots_[static_cast<size_t>(band % running)];
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || !slot.ready; });
                if (stop_) {
                    return;
                }
            }
            slot.bytes.clear();
            slot.counts.clear();
            slot.result = develop(band, slot);
            const std::lock_guard lock(mutex_);
            slot.band = band;
            slot.ready = true;
            changed_.notify_all();
            if (slot.result != RESULT_OK) {
                return;  // later bands are never delivered
            }
        }
    }

    // Develops one band on a graph of its own into `slot`; the result of the first failure.
    int32_t develop(int32_t band, Slot& slot) {
        try {
            StoreView view{&shared_};
            WorkBuffer source{};
            source.context = &view;
            source.open = viewOpen;
            source.close = viewClose;
            source.seek = viewSeek;
            source.read = viewRead;
            StreamInterface capture{};
            capture.context = &slot;
            capture.write = captureWrite;
            auto graph =
                std::make_unique<DevelopmentGraph>(&source, geometry_, outputMode_, state_);
            if (const int32_t result = graph->connectAll(); result != RESULT_OK) {
                return result;
            }
            const int32_t first = firstRowOf(band);
            const int32_t last = lastRowOf(band);
            for (int32_t y = first; y <= last; ++y) {
                if (stop_) {
                    return RESULT_STOPPED;
                }
                const int32_t result = y == first ? graph->output.prime(y) : graph->output.step(y);
                if (result != RESULT_OK) {
                    return result;
                }
                if (const int32_t r = graph->output.deliverRow(&capture); r != RESULT_OK) {
                    return r;
                }
            }
            return RESULT_OK;
        } catch (const std::bad_alloc&) {
            return RESULT_NO_MEMORY;
        }
    }

    const PictureGeometry& geometry_;
    const int32_t outputMode_;
    const DevelopState& state_;
    const int32_t threads_;
    int32_t running_ = 0;    // workers started; set once, as the gate opens
    bool gateOpen_ = false;  // under mutex_
    int32_t bandRows_ = 0;
    int32_t bands_ = 0;
    SharedStore shared_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> stop_ = false;
};

BandDevelopment::BandDevelopment(WorkBuffer* store, const PictureGeometry& geometry,
                                 int32_t outputMode, const DevelopState& state, int32_t threads,
                                 PlaneFeed* feed)
    : run_(std::make_unique<BandRun>(store, geometry, outputMode, state, threads, feed)) {}

BandDevelopment::~BandDevelopment() = default;

bool BandDevelopment::start() {
    return run_->start();
}

int32_t BandDevelopment::deliver(StreamInterface* destination) {
    const int32_t result = run_->deliver(destination);
    run_->stopAndJoin();
    return result;
}

int32_t deliverRowsInBands(WorkBuffer* store, const PictureGeometry& geometry, int32_t outputMode,
                           const DevelopState& state, StreamInterface* destination,
                           int32_t threads) {
    BandDevelopment run(store, geometry, outputMode, state, threads);
    if (!run.start()) {
        return RESULT_NO_MEMORY;
    }
    return run.deliver(destination);
}

}  // namespace rawmill
