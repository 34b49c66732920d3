#include "input/plane_lines.h"

#include <algorithm>
#include <cstring>

namespace rawmill {

PlaneLines::PlaneLines(StreamInterface* plane, uint32_t width) : plane_(plane), width_(width) {}

PlaneLines::~PlaneLines() {
    if (opened_) {
        int32_t ignored = 0;
        plane_->close(plane_->context, &ignored);
    }
}

int32_t PlaneLines::open() {
    if (plane_ == nullptr || plane_->open == nullptr || plane_->close == nullptr ||
        plane_->seek == nullptr || plane_->read == nullptr || plane_->write == nullptr) {
        return RESULT_MISSING;
    }
    line_.reset(static_cast<uint16_t*>(allocateBlock(std::max<size_t>(2 * size_t{width_}, 2))));
    if (!line_) {
        return RESULT_NO_MEMORY;
    }
    int32_t result = 0;
    plane_->open(plane_->context, OPEN_UPDATE, &result);
    opened_ = result == 0;
    return result;
}

int32_t PlaneLines::transfer(uint32_t y, bool writing, uint32_t& count) {
    int32_t result = 0;
    plane_->seek(plane_->context, SEEK_START, static_cast<int32_t>(2 * uint64_t{y} * width_),
                 &result);
    if (result != 0) {
        return result;
    }
    count = 2 * width_;
    if (writing) {
        plane_->write(plane_->context, line_.get(), &count, &result);
    } else {
        plane_->read(plane_->context, line_.get(), &count, &result);
    }
    return result;
}

int32_t PlaneLines::read(uint32_t y) {
    uint32_t count = 0;
    const int32_t result = transfer(y, false, count);
    if (result == 0 && count < 2 * width_) {
        std::memset(reinterpret_cast<uint8_t*>(line_.get()) + count, 0, 2 * width_ - count);
    }
    return result;
}

int32_t PlaneLines::write(uint32_t y) {
    uint32_t count = 0;
    return transfer(y, true, count);
}

bool planeFitsStreamOffsets(const PlaneGeometry& geometry) {
    return 2 * uint64_t{geometry.sensorWidth()} * geometry.sensorHeight() <= INT32_MAX;
}

}  // namespace rawmill
