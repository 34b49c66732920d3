// The decoded plane handed to row bands while the decoder is still writing it. The decoder writes
// on the caller's thread into the feed's stream; each finished line gets its black level taken
// off and its borders filled at once, and the lines above the first unfinished one are published
// to band workers, which wait for the lines they read. The plane ends as the decode, black
// subtraction and border fill in turn leave it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "buffers/work_buffer.h"
#include "input/plane_geometry.h"
#include "rawmill/rawmill.h"

namespace rawmill {

class PlaneFeed {
  public:
    // Whether lines can be finished as they arrive: a memory plane whose top border mirrors
    // lines of the window alone (the top border is filled once its sources are finished).
    static bool suits(const WorkBuffer* plane, const PlaneGeometry& geometry);

    // `plane` is a memory buffer that suits(); it outlives the feed.
    PlaneFeed(WorkBuffer* plane, const PlaneGeometry& geometry, const uint16_t blackLevels[4]);
    PlaneFeed(const PlaneFeed&) = delete;
    PlaneFeed& operator=(const PlaneFeed&) = delete;

    // What the decoder writes into: a stream over the plane's bytes with a position of its own.
    StreamInterface* decoderTarget() { return &target_; }

    // Blocks until bytes [0, end) of the plane are final; false once the feed was abandoned.
    bool waitForBytes(uint64_t end);

    // Wakes every waiter with false: the decode failed or the development stops.
    void abandon();

  private:
    static void targetOpen(void* context, uint32_t mode, int32_t* result);
    static void targetClose(void* context, int32_t* result);
    static void targetRead(void* context, void* buffer, uint32_t* count, int32_t* result);
    static void targetWrite(void* context, const void* buffer, uint32_t* count, int32_t* result);
    static uint32_t targetSeek(void* context, uint32_t origin, int32_t offset, int32_t* result);
    static uint32_t targetTell(void* context, int32_t* result);

    // Finishes lines finished_..upTo-1 and publishes what became final.
    void finishLines(uint32_t upTo);
    void copyLine(uint32_t from, uint32_t to);
    uint16_t* line(uint32_t y) { return reinterpret_cast<uint16_t*>(data_) + size_t{y} * width_; }

    StreamInterface target_{};
    uint8_t* data_;
    uint32_t size_;
    uint32_t position_ = 0;
    uint32_t width_, height_;
    uint32_t left_, right_, top_, bottom_;
    uint16_t blackLevels_[4];
    uint32_t finished_ = 0;  // lines black-subtracted and side-mirrored, from the top

    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t finalBytes_ = 0;
    bool abandoned_ = false;
};

}  // namespace rawmill
