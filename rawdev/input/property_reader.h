#pragma once

#include <cstddef>
#include <cstdint>

#include "input/container_reader.h"
#include "input/picture_properties.h"

namespace rawmill {

// Codes of the heap walk; readPictureProperties turns every one of them into RESULT_BAD_FORMAT.
inline constexpr int32_t PROPS_NO_MEMORY = 0x2290008;
inline constexpr int32_t PROPS_BAD_VIEW = 0x2290009;
inline constexpr int32_t PROPS_NOT_FOUND = 0x2290300;
inline constexpr int32_t PROPS_FREE_FAILED = 0x2290000;
// A structural fault (a directory, entry or sub-heap reaching outside its heap, nesting too deep)
// travels as RESULT_BAD_FORMAT and ends the whole walk.

inline constexpr uint32_t kHeapViewTypeTag = 0xBAB0ACBB;
inline constexpr uint32_t kHeapViewSize = 20;
// Sub-heaps may nest this many levels below the image-properties heap.
inline constexpr int kMaxHeapDepth = 16;

// A handle over one heap in memory.
struct HeapView {
    uint32_t typeTag;  // kHeapViewTypeTag
    uint32_t size;     // kHeapViewSize
    uint32_t bigEndian;
    const uint8_t* base;
    uint32_t length;
};

// Opens a view over the heap of `length` bytes at `base` after checking that its directory lies
// inside it. PROPS_NO_MEMORY when the handle cannot be allocated (reported on standard output),
// RESULT_BAD_FORMAT for a malformed heap.
[[nodiscard]] int32_t openHeap(const uint8_t* base, bool bigEndian, uint32_t length,
                               HeapView** view);

// Finds the first record with `tag`, depth first in directory order, and copies it into
// `destination`, converting numbers to little-endian and cutting it to `capacity` bytes. A
// sub-heap listed more than once is searched once. One search visits at most one directory entry
// per ten bytes of the heap; overlapping sub-heaps that need more end it with RESULT_BAD_FORMAT.
[[nodiscard]] int32_t findProperty(const HeapView* view, uint16_t tag, void* destination,
                                   size_t capacity);

// Validates and frees the handle.
[[nodiscard]] int32_t closeHeap(HeapView* view);

// Fills `properties` (zeroed by the caller) from the heap copy: 0 or RESULT_BAD_FORMAT.
[[nodiscard]] int32_t readPictureProperties(const HeapCopy* copy, PictureProperties* properties);

}  // namespace rawmill
