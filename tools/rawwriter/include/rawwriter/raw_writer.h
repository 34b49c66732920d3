#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/picture_properties.h"
#include "rawwriter/mosaic.h"
#include "rawwriter/sensor_encoder.h"

namespace rawwriter {

enum class ByteOrder { Little, Big };  // "II" and "MM" files

// One entry of a heap. A leaf record holds its contents in little-endian order (as
// PictureProperties keeps them); the writer converts 16- and 32-bit records to the file's order.
// A record whose tag has storage bits 0x4000 keeps its 8 bytes in the directory entry itself. A
// tag of type 0x2000, 0x2800 or 0x3000 (storage 0) is a sub-heap made of `children`.
struct HeapRecord {
    uint16_t tag = 0;
    std::vector<uint8_t> data;
    std::vector<HeapRecord> children;
};

inline bool isSubHeapTag(uint16_t tag) {
    const uint16_t type = tag & 0x3800;
    return (tag & 0xC000) == 0 && (type == 0x2000 || type == 0x2800 || type == 0x3000);
}

// Where a heap's records and directory landed, for tests that damage a heap on purpose.
struct HeapLayout {
    uint32_t directoryOffset = 0;         // D, also stored in the heap's last 4 bytes
    std::vector<uint32_t> recordOffsets;  // data offset of each record (0 for in-entry ones)
};

// A heap: the records' data one after another, then the directory (entry count and 10-byte
// entries), then the directory offset in the last 4 bytes.
std::vector<uint8_t> buildHeap(const std::vector<HeapRecord>& records, ByteOrder order,
                               HeapLayout* layout = nullptr);

// The records of PictureProperties as the camera writes them, in the reader's order. Records
// whose tag is listed in `omit` are left out (a missing required record, an absent option).
std::vector<HeapRecord> propertyRecords(const rawmill::PictureProperties& properties,
                                        const std::vector<uint16_t>& omit = {});

struct ContainerOptions {
    ByteOrder order = ByteOrder::Little;
    EncodeOptions encode;  // table set and stuffing byte; the table set goes into record 0x1835
    // The coded data start at byte startValue1 + startValue2 of the first 65,536-byte chunk; the
    // bytes before it hold `gapFill`.
    uint32_t startValue1 = 0;
    uint32_t startValue2 = 0;
    uint8_t gapFill = 0x5A;
    // Bytes written before the coded data; negative means startValue1 + startValue2. Tests set it
    // apart from the start values to make containers whose start lies outside the data.
    int64_t gapLength = -1;
    // Records with these tags go into a sub-heap (tag `subHeapTag`) placed before the others.
    std::vector<uint16_t> nestedTags;
    uint16_t subHeapTag = 0x3004;
    // Records left out of the image-properties heap.
    std::vector<uint16_t> omitTags;
};

// Where the parts of a container landed.
struct ContainerLayout {
    uint32_t lowBitsOffset = 26;
    uint32_t codedOffset = 0;       // first byte of the coded-data area (the first chunk)
    uint32_t codedLength = 0;       // gap plus coded bytes
    uint32_t heapOffset = 0;        // L, the header length: the root heap runs from here to the end
    uint32_t propertiesOffset = 0;  // image-properties heap, from the start of the file
};

// A complete RAW container: header, low bits, coded data, then the root heap holding the
// image-properties heap (tag 0x300A). The decoder-table record of `properties` is replaced by
// the table set and start values of `options`; every other record is written as given.
std::vector<uint8_t> buildContainer(const Mosaic& mosaic,
                                    const rawmill::PictureProperties& properties,
                                    const ContainerOptions& options = {},
                                    ContainerLayout* layout = nullptr);

// Writes `bytes` to `path`; false on failure.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace rawwriter
