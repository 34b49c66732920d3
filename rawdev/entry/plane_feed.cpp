#include "entry/plane_feed.h"

#include <algorithm>
#include <cstring>

#include "input/black_level.h"
#include "input/border_fill.h"

namespace rawmill {

namespace {

PlaneFeed* feedOf(void* context) {
    return static_cast<PlaneFeed*>(context);
}

// Mirror source of `index` about `axis`, held inside 0..size - 1 (as the border fill takes it).
uint32_t mirrored(int64_t axis, int64_t index, uint32_t size) {
    return static_cast<uint32_t>(std::clamp<int64_t>(2 * axis - index, 0, int64_t{size} - 1));
}

}  // namespace

bool PlaneFeed::suits(const WorkBuffer* plane, const PlaneGeometry& geometry) {
    const uint32_t top = geometry.windowTop();
    const uint32_t bottom = top + geometry.windowHeight();
    return isMemoryBuffer(plane) && bottom <= geometry.sensorHeight() && 2 * top < bottom &&
           2 * uint64_t{geometry.sensorWidth()} * geometry.sensorHeight() <=
               static_cast<const MemoryStore*>(plane->context)->size;
}

PlaneFeed::PlaneFeed(WorkBuffer* plane, const PlaneGeometry& geometry,
                     const uint16_t blackLevels[4])
    : data_(bufferData(plane)),
      size_(static_cast<MemoryStore*>(plane->context)->size),
      width_(geometry.sensorWidth()),
      height_(geometry.sensorHeight()),
      left_(geometry.windowLeft()),
      right_(uint32_t{geometry.windowLeft()} + geometry.windowWidth()),
      top_(geometry.windowTop()),
      bottom_(uint32_t{geometry.windowTop()} + geometry.windowHeight()) {
    std::copy_n(blackLevels, 4, blackLevels_);
    target_.context = this;
    target_.kind2 = 2;
    target_.open = targetOpen;
    target_.close = targetClose;
    target_.read = targetRead;
    target_.write = targetWrite;
    target_.seek = targetSeek;
    target_.tell = targetTell;
}

bool PlaneFeed::waitForBytes(uint64_t end) {
    end = std::min<uint64_t>(end, 2 * uint64_t{width_} * height_);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return abandoned_ || finalBytes_ >= end; });
    return !abandoned_;
}

void PlaneFeed::abandon() {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
}

// The stream behaves as a memory buffer does: positions are clamped to the plane, writes past
// its end are cut short.
void PlaneFeed::targetOpen(void* context, uint32_t /*mode*/, int32_t* result) {
    feedOf(context)->position_ = 0;
    *result = RESULT_OK;
}

void PlaneFeed::targetClose(void* context, int32_t* result) {
    feedOf(context)->position_ = 0;
    *result = RESULT_OK;
}

void PlaneFeed::targetRead(void* /*context*/, void* /*buffer*/, uint32_t* count, int32_t* result) {
    *count = 0;  // the decoder only writes
    *result = RESULT_OK;
}

void PlaneFeed::targetWrite(void* context, const void* buffer, uint32_t* count, int32_t* result) {
    PlaneFeed& feed = *feedOf(context);
    const uint32_t n = std::min(*count, feed.size_ - feed.position_);
    if (n > 0) {
        std::memcpy(feed.data_ + feed.position_, buffer, n);
    }
    *count = n;
    feed.position_ += n;
    *result = RESULT_OK;
    // The decoder writes the plane once, from the start and in order: every whole line below
    // the position is decoded.
    feed.finishLines(static_cast<uint32_t>(
        std::min<uint64_t>(feed.position_ / (2 * uint64_t{feed.width_}), feed.height_)));
}

uint32_t PlaneFeed::targetSeek(void* context, uint32_t origin, int32_t offset, int32_t* result) {
    PlaneFeed& feed = *feedOf(context);
    int64_t target = offset;
    if ((origin & 0xFFFF) == SEEK_CURRENT) {
        target += feed.position_;
    } else if ((origin & 0xFFFF) == SEEK_FROM_END) {
        target += feed.size_;
    }
    feed.position_ = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, feed.size_));
    *result = RESULT_OK;
    return feed.position_;
}

uint32_t PlaneFeed::targetTell(void* context, int32_t* result) {
    *result = RESULT_OK;
    return feedOf(context)->position_;
}

void PlaneFeed::copyLine(uint32_t from, uint32_t to) {
    std::memcpy(line(to), line(from), 2 * size_t{width_});
}

// The whole-plane steps take the black level off every line, copy the top border from the lines
// below it and the bottom border from the lines above it, then mirror the sides of every line.
// Mirroring the sides is a function of a line's own samples, so a copied line may take its
// source's mirrored samples; and the sources of both borders are window lines (or, for the
// bottom, lines of the top border filled before), finished by the time they are copied.
void PlaneFeed::finishLines(uint32_t upTo) {
    if (upTo <= finished_) {
        return;
    }
    for (uint32_t y = finished_; y < upTo; ++y) {
        if (y > bottom_) {
            copyLine(mirrored(bottom_, y, height_), y);
            continue;
        }
        const int p = 2 * static_cast<int>(y & 1);
        subtractBlackLine(line(y), width_, blackLevels_[p], blackLevels_[p + 1]);
        mirrorLineSides(line(y), width_, left_, right_);
        if (top_ > 0 && y == 2 * top_) {
            for (uint32_t t = 0; t < top_; ++t) {
                copyLine(mirrored(top_, t, height_), t);
            }
        }
    }
    finished_ = upTo;
    // The top border is final once its farthest source is.
    const uint32_t finalLines = top_ == 0 || finished_ > 2 * top_ ? finished_ : 0;
    const std::lock_guard lock(mutex_);
    finalBytes_ = 2 * uint64_t{width_} * finalLines;
    changed_.notify_all();
}

}  // namespace rawmill
