/*
 * Serves lines of 16-bit samples from a stream through a 200-line block widened to 32 bits.
 * process() checks whether the block covers the requested window and otherwise has loadBlock()
 * refill it from the window's first line; outputLine() then returns pointers into the block.
 * step() moves on one line and calls process() again. The store is opened at the first load, stays
 * open across loads and is closed by the destructor if it offers a close.
 */
#include "stages/source_stream_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "buffers/host_stream.h"
#include "pipeline/stage_kinds.h"

namespace rawmill {

void widenSamples(const uint16_t* source, int64_t count, int32_t* out) {
    for (int64_t n = 0; n < count; ++n) {
        out[n] = source[n];
    }
}

SourceStreamReader::SourceStreamReader(const char* name, StreamInterface* store, int32_t width,
                                       int32_t /*height*/, int32_t firstSourceLine,
                                       int32_t lastSourceLine)
    : Component(name, 1, width, 2, 1),
      sourceStore_(store),
      firstSourceLine_(firstSourceLine),
      lastSourceLine_(lastSourceLine) {
    setKind(kind::kSourceStreamReader);
    if (width > 0) {
        const size_t samples = static_cast<size_t>(kBlockLines) * static_cast<size_t>(width);
        // A failed allocation is reported by the first process (3), not thrown from here.
        sourceBlock_ = allocateBlockArray<int32_t>(samples);
        loadBuffer_ = allocateBlockArray<uint16_t>(samples);
    }
}

SourceStreamReader::~SourceStreamReader() {
    if (storeOpened_ != 0 && stream::provides(sourceStore_, stream::kClose)) {
        [[maybe_unused]] const int32_t ignored = stream::close(sourceStore_);
    }
}

int32_t SourceStreamReader::process(int32_t firstOffset, int32_t lastOffset) {
    const int32_t first = currentLine() + firstOffset;
    const int32_t last = currentLine() + lastOffset;
    if (blockStart_ <= first && last <= blockEnd_) {
        blockIndex_ = currentLine() - blockStart_;
        return RESULT_OK;
    }
    if (last - first + 1 > kBlockLines) {
        return RESULT_BAD_PARAMETER;  // a window the block cannot hold
    }
    return loadBlock(first);
}

// Loads block lines startLine .. startLine + 199. Every block line holds the source line
// nearest to it, so lines past either end are edge copies, never zero lines.
int32_t SourceStreamReader::loadBlock(int32_t startLine) {
    const int32_t w = width();
    if (w <= 0 || lastSourceLine_ < firstSourceLine_) {
        return RESULT_BAD_PARAMETER;
    }
    if (sourceBlock_ == nullptr || loadBuffer_ == nullptr) {
        return RESULT_NO_MEMORY;
    }
    StreamInterface* store = sourceStore_;
    if (!stream::provides(store, stream::kOpen | stream::kSeek | stream::kRead)) {
        return RESULT_MISSING;
    }
    const int64_t endLine = static_cast<int64_t>(startLine) + kBlockLines - 1;
    const auto nearest = [this](int64_t line) {
        return static_cast<int32_t>(std::clamp<int64_t>(line, firstSourceLine_, lastSourceLine_));
    };
    const int32_t readFirst = nearest(startLine);
    const int32_t readLast = nearest(endLine);
    const int64_t lineBytes = static_cast<int64_t>(w) * 2;
    const int64_t startByte = readFirst * lineBytes;
    const int64_t readLines = static_cast<int64_t>(readLast) - readFirst + 1;
    if (startByte < 0 || startByte > std::numeric_limits<int32_t>::max()) {
        return RESULT_BAD_PARAMETER;  // beyond what the store's 32-bit seek can reach
    }

    // A store with fewer bytes left delivers what it has; the rest stays zero.
    std::memset(loadBuffer_.get(), 0, static_cast<size_t>(readLines * lineBytes));
    if (storeOpened_ == 0) {
        if (const int32_t status = stream::open(store, OPEN_READ); status != RESULT_OK) {
            return status;
        }
        // Set only after a successful open, so a failed one is tried again at the next load and is
        // not closed by the destructor.
        storeOpened_ = 1;
    }
    if (const int32_t status = stream::seekTo(store, static_cast<uint64_t>(startByte));
        status != RESULT_OK) {
        return status;
    }
    uint32_t count = 0;
    if (const int32_t status = stream::read(store, loadBuffer_.get(),
                                            static_cast<uint32_t>(readLines * lineBytes), count);
        status != RESULT_OK) {
        return status;
    }

    for (int32_t k = 0; k < kBlockLines; ++k) {
        const int64_t from = static_cast<int64_t>(nearest(startLine + int64_t{k}) - readFirst) * w;
        widenSamples(loadBuffer_.get() + from, w, sourceBlock_.get() + static_cast<int64_t>(k) * w);
    }
    // The range changes only once the block is filled, so after a failed load the old lines and
    // their bounds still agree.
    blockStart_ = startLine;
    blockEnd_ = static_cast<int32_t>(endLine);
    blockIndex_ = currentLine() - startLine;
    return RESULT_OK;
}

int32_t SourceStreamReader::step(int32_t line) {
    if (currentLine() == line) {
        return RESULT_OK;
    }
    if (currentLine() == -1) {
        return RESULT_NOT_PRIMED;
    }
    // process() works from the current line, so the line must move first; it stays moved when
    // process() fails. A target further ahead still advances by one line only.
    setCurrentLine(currentLine() + 1);
    return process(windowLow(), windowHigh());
}

int32_t* SourceStreamReader::outputLine(int32_t offset, int32_t /*port*/) {
    const int64_t index = static_cast<int64_t>(blockIndex_) + offset;
    if (sourceBlock_ == nullptr || blockIndex_ < 0 || index < 0 || index >= kBlockLines) {
        return nullptr;
    }
    return sourceBlock_.get() + index * width();
}

}  // namespace rawmill
