#pragma once

#include <cstdint>

#include "rawmill/rawmill.h"

namespace rawmill {

// The image-properties heap of a RAW container, copied into memory.
struct HeapCopy {
    uint32_t length;    // bytes in `data`
    uint8_t bigEndian;  // 1 for "MM" containers
    uint32_t offset;    // where the heap lies inside the root heap
    uint8_t* data;      // from allocateBlock; the caller releases it
};

inline constexpr uint16_t kTagImagePropertiesHeap = 0x300A;
inline constexpr uint32_t kContainerHeaderSize = 26;
// Root directories must stay below this many bytes (3276 entries).
inline constexpr uint32_t kMaxRootDirectoryBytes = 32768;

// Reads the container header from `source` (already open for reading; its position moves, it
// is not closed) and copies the image-properties heap into `copy`, which the caller has zeroed.
// Stream failures return the stream's own code; on any failure `copy->data` is left null.
[[nodiscard]] int32_t readContainerHeader(StreamInterface* source, HeapCopy* copy);

// Releases the heap copy's data and clears the pointer.
void releaseHeapCopy(HeapCopy* copy);

}  // namespace rawmill
