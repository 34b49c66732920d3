#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "buffers/host_stream.h"
#include "rawmill/rawmill.h"

namespace rawmill {

inline constexpr uint32_t kCodedChunkSize = 65536;  // coded data are read in chunks of this size

// The coded data byte by byte as the Huffman readers take them: read from the source a chunk at a
// time, and with the stuffing rule applied: the byte after every 0xFF is skipped unread, whatever
// it holds.
class CodedBytes {
  public:
    // `chunk` holds kCodedChunkSize bytes, the first `end` of them read; `start` < `end`.
    CodedBytes(StreamInterface* source, uint8_t* chunk, uint32_t start, uint32_t end)
        : source_(source), chunk_(chunk), pos_(start), end_(end) {}

    // Reads the next chunk into `chunk`; `count` receives the bytes delivered, held to the chunk
    // size even when a stream reports more.
    [[nodiscard]] static int32_t readChunk(StreamInterface* source, uint8_t* chunk,
                                           uint32_t& count) {
        const int32_t result = stream::read(source, chunk, kCodedChunkSize, count);
        count = std::min(count, kCodedChunkSize);
        return result;
    }

    // True once the data have ended or a read has failed; then there is no current byte.
    bool atEnd() const { return atEnd_; }
    uint8_t current() const { return chunk_[pos_]; }

    // Steps past the current byte and, after 0xFF, its stuffing byte, reading the next chunk at
    // the chunk end. Returns the code of a failing read; the end of the data is not a failure.
    [[nodiscard]] int32_t advance() {
        pos_ += chunk_[pos_] == 0xFF ? 2 : 1;
        return pos_ < end_ ? RESULT_OK : nextChunk();
    }

    // The next eight bytes, the first most significant, when the chunk holds them and a few more
    // and none of them is 0xFF: then no stuffing byte is among them and `skipPlain` may take up to
    // eight of them at once. False otherwise; the caller then goes byte by byte.
    bool peekPlain(uint64_t& word) const {
        if (pos_ + 8 >= end_) {
            return false;
        }
        std::memcpy(&word, chunk_ + pos_, 8);
        word = __builtin_bswap64(word);
        const uint64_t inverted = ~word;  // a 0xFF byte becomes a zero byte
        return ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0;
    }
    void skipPlain(uint32_t bytes) { pos_ += bytes; }  // never reaches the chunk end

  private:
    int32_t nextChunk() {
        while (pos_ >= end_) {
            const uint32_t over = pos_ - end_;  // a stuffing byte beyond the chunk
            uint32_t count = 0;
            if (const int32_t r = readChunk(source_, chunk_, count); r != RESULT_OK) {
                atEnd_ = true;
                return r;
            }
            if (count == 0) {
                atEnd_ = true;
                return RESULT_OK;
            }
            pos_ = over;
            end_ = count;
        }
        return RESULT_OK;
    }

    StreamInterface* source_;
    uint8_t* chunk_;
    uint32_t pos_;
    uint32_t end_;
    bool atEnd_ = false;
};

}  // namespace rawmill
