/*
 * Backs the callbacks of a StreamInterface with one byte vector, so decoders can read, write and
 * seek in memory. The constructor points the stream's context at the object, and each callback
 * casts it back to reach the shared position and counters. The knobs shape later calls, while the
 * counters record what was asked for. open rewinds the position but clears neither bytes nor
 * counters, so call numbers run on after a reopen.
 */
#pragma once

// In-memory streams for the decoder tests: a source over a byte vector that can deliver short
// chunks or fail on a chosen call, and a plane that records its writes.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rawmill/rawmill.h"

namespace rawmill::testing {

struct ByteStream {
    std::vector<uint8_t> bytes;
    uint32_t position = 0;
    bool growable = false;  // writes past the end extend the stream (else they are cut short)

    // Behaviour knobs.
    uint32_t maxReadFromCall = 0;  // from this read call on (1-based), deliver at most `maxRead`
    uint32_t maxRead = UINT32_MAX;
    // Calls are counted before the comparison, so numbering starts at 1 and the default 0 matches
    // no call.
    uint32_t failReadCall = 0;   // this read call (1-based) fails with `failCode`
    uint32_t failWriteCall = 0;  // this write call fails with `failCode`
    int32_t failCode = 0x7001;
    int32_t openResult = 0;

    // What happened.
    uint32_t readCalls = 0;
    uint32_t opens = 0;
    uint32_t closes = 0;
    uint32_t lastOpenMode = 0;
    std::vector<uint32_t> writeSizes;

    StreamInterface stream{};

    explicit ByteStream(std::vector<uint8_t> data = {}) : bytes(std::move(data)) {
        stream.context = this;
        stream.kind2 = 2;
        stream.progressMode = PROGRESS_NONE;
        stream.open = [](void* c, uint32_t mode, int32_t* result) {
            auto* s = static_cast<ByteStream*>(c);
            ++s->opens;
            s->lastOpenMode = mode;
            s->position = 0;
            *result = s->openResult;
        };
        stream.close = [](void* c, int32_t* result) {
            ++static_cast<ByteStream*>(c)->closes;
            *result = 0;
        };
        stream.read = [](void* c, void* buffer, uint32_t* count, int32_t* result) {
            auto* s = static_cast<ByteStream*>(c);
            ++s->readCalls;
            // A failing read is counted but leaves the position alone, so the next read delivers
            // the same bytes.
            if (s->readCalls == s->failReadCall) {
                *count = 0;
                *result = s->failCode;
                return;
            }
            uint32_t n = std::min<uint32_t>(*count, s->available());
            // With maxReadFromCall 3 and maxRead 5, calls 1 and 2 are full size and later ones
            // give at most 5 bytes.
            if (s->maxReadFromCall != 0 && s->readCalls >= s->maxReadFromCall) {
                n = std::min(n, s->maxRead);
            }
            if (n != 0) {
                std::memcpy(buffer, s->bytes.data() + s->position, n);
            }
            s->position += n;
            *count = n;
            *result = 0;
        };
        stream.write = [](void* c, const void* buffer, uint32_t* count, int32_t* result) {
            auto* s = static_cast<ByteStream*>(c);
            // The requested size is logged before any failure or cut, and the vector's length then
            // serves as the call number.
            s->writeSizes.push_back(*count);
            if (s->writeSizes.size() == s->failWriteCall) {
                *count = 0;
                *result = s->failCode;
                return;
            }
            if (s->growable && s->position + *count > s->bytes.size()) {
                s->bytes.resize(s->position + *count);
            }
            // Without growable, writing 8 bytes at position 6 of 10 stores 4 and reports count 4
            // with result 0.
            const uint32_t n = std::min<uint32_t>(*count, s->available());
            if (n != 0) {
                std::memcpy(s->bytes.data() + s->position, buffer, n);
            }
            s->position += n;
            *count = n;
            *result = 0;
        };
        stream.seek = [](void* c, uint32_t origin, int32_t offset, int32_t* result) {
            auto* s = static_cast<ByteStream*>(c);
            int64_t target = offset;
            // The low 16 bits pick the origin; other values count from the start.
            if ((origin & 0xFFFF) == SEEK_CURRENT) {
                target += s->position;
            } else if ((origin & 0xFFFF) == SEEK_FROM_END) {
                target += static_cast<int64_t>(s->bytes.size());
            }
            // Out-of-range targets land on the nearest end and still succeed: offset -3 from
            // position 1 gives 0.
            s->position =
                static_cast<uint32_t>(std::clamp<int64_t>(target, 0, int64_t(s->bytes.size())));
            *result = 0;
            return s->position;
        };
        stream.tell = [](void* c, int32_t* result) {
            *result = 0;
            return static_cast<ByteStream*>(c)->position;
        };
    }

    // The context holds this object's address, so a copied stream would act on the original.
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    uint32_t available() const {
        return position >= bytes.size() ? 0 : static_cast<uint32_t>(bytes.size() - position);
    }

    StreamInterface* operator->() { return &stream; }
    StreamInterface* get() { return &stream; }

    // Samples are 16-bit little-endian.
    uint16_t sample(size_t index) const {
        // The caller keeps index below bytes.size() / 2.
        return static_cast<uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
    }
    std::vector<uint16_t> samples() const {
        // An odd last byte is left out.
        std::vector<uint16_t> out(bytes.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = sample(i);
        }
        return out;
    }
    void setSamples(const std::vector<uint16_t>& values) {
        bytes.assign(values.size() * 2, 0);
        for (size_t i = 0; i < values.size(); ++i) {
            bytes[2 * i] = static_cast<uint8_t>(values[i]);
            bytes[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
        }
    }
};

}  // namespace rawmill::testing
