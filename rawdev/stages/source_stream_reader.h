#pragma once

// Brings the decoded sensor plane into the pipeline: reads the 16-bit samples from the
// decoded-picture store in blocks of 200 lines, widens them to 32 bits and serves any line of the
// current window from the block. Lines above the first and below the last source line are copies
// of the edge lines.

#include <cstdint>

#include "buffers/block_array.h"
#include "pipeline/component.h"
#include "rawmill/rawmill.h"

namespace rawmill {

class SourceStreamReader final : public Component {
  public:
    static constexpr int32_t kBlockLines = 200;

    // `store` is the decoded-picture store (not owned); it holds lines firstSourceLine to
    // lastSourceLine of `width` unsigned 16-bit samples, line L at byte L * width * 2.
    SourceStreamReader(const char* name, StreamInterface* store, int32_t width, int32_t height,
                       int32_t firstSourceLine, int32_t lastSourceLine);
    ~SourceStreamReader() override;

    // Makes the block cover the window; loads a new block starting at the window's first line
    // when it does not. Store statuses pass through; 3 when the block could not be allocated.
    int32_t process(int32_t firstOffset, int32_t lastOffset) override;

    // Moves one line on without rotating anything: the block already holds the lines.
    int32_t step(int32_t line) override;

    // The block is the output: no rings to allocate.
    int32_t allocateOutputs() override { return RESULT_OK; }

    // Line `offset` of the window in the block (any port), or null outside the block.
    int32_t* outputLine(int32_t offset, int32_t port) override;

    int32_t blockStart() const { return blockStart_; }
    bool storeOpened() const { return storeOpened_ != 0; }

  private:
    int32_t loadBlock(int32_t startLine);

    StreamInterface* sourceStore_;
    uint16_t storeOpened_ = 0;
    int32_t firstSourceLine_;
    int32_t lastSourceLine_;
    BlockArray<int32_t> sourceBlock_;  // kBlockLines x width
    BlockArray<uint16_t> loadBuffer_;  // the raw bytes of one load
    int32_t blockStart_ = 65000;       // so that the first request always loads
    int32_t blockEnd_ = -1;
    int32_t blockIndex_ = -1;
};

// Widens `count` unsigned 16-bit samples to 32 bits.
void widenSamples(const uint16_t* source, int64_t count, int32_t* out);

}  // namespace rawmill
