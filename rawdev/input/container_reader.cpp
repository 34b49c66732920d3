/*
 * Locates one heap inside a RAW container and copies it into a block of its own. The header gives
 * the byte order and the start of the root heap, the file's last four bytes give the directory's
 * offset in that heap, and a directory entry gives the length and offset of the wanted data. Both
 * offsets count from the root heap's start and are checked against its length before use. The
 * caller's struct is filled only after the last read has succeeded.
 */
#include "input/container_reader.h"

#include <cstdint>

#include "buffers/block_allocator.h"
#include "buffers/host_stream.h"
#include "input/byte_view.h"

namespace rawmill {
namespace {

constexpr uint32_t kEntrySize = 10;

// Reading the container: positions beyond the signed 32-bit seek range cannot be reached through
// the stream interface, and a short read means the file is not what its header claims; both make
// the container malformed.
class SourceReader {
  public:
    explicit SourceReader(StreamInterface* source) : source_(source) {}

    int32_t seek(uint32_t origin, uint64_t position) {
        if (position > INT32_MAX) {
            return RESULT_BAD_FORMAT;
        }
        return stream::seek(source_, origin, static_cast<int32_t>(position));
    }

    int32_t readAt(uint64_t position, void* buffer, uint32_t count) {
        if (const int32_t r = seek(SEEK_START, position); r != RESULT_OK) {
            return r;
        }
        uint32_t delivered = 0;
        if (const int32_t r = stream::read(source_, buffer, count, delivered); r != RESULT_OK) {
            return r;
        }
        return delivered == count ? RESULT_OK : RESULT_BAD_FORMAT;
    }

  private:
    StreamInterface* source_;
};

// Finds the root entry of the image-properties heap; false when there is none.
bool findImageProperties(ByteView directory, uint32_t count, bool bigEndian, uint32_t& length,
                         uint32_t& offset) {
    for (uint32_t i = 0; i < count; ++i) {
        // Entries follow the 2-byte count, each a 16-bit tag, a 32-bit length and a 32-bit offset;
        // entry 1 starts at byte 12. The first match wins.
        const uint64_t entry = 2 + uint64_t{kEntrySize} * i;
        if (directory.get16(entry, bigEndian) == kTagImagePropertiesHeap) {
            // Both values are present because the directory holds 10 x count + 2 bytes: with one
            // entry, the offset field ends at byte 11 of 12.
            length = *directory.get32(entry + 2, bigEndian);
            offset = *directory.get32(entry + 6, bigEndian);
            return true;
        }
    }
    return false;
}

int32_t readHeap(SourceReader& reader, uint32_t headerLength, uint32_t heapLength,
                 uint8_t* directoryBlock, uint32_t directoryBytes, uint32_t count, bool bigEndian,
                 HeapCopy* copy) {
    const ByteView directory(directoryBlock, directoryBytes);
    uint32_t length = 0;
    uint32_t offset = 0;
    if (!findImageProperties(directory, count, bigEndian, length, offset)) {
        return RESULT_BAD_FORMAT;
    }
    // The entry is used, so it must lie inside the root heap.
    if (!ByteView(nullptr, heapLength).contains(offset, length)) {
        return RESULT_BAD_FORMAT;
    }
    auto* data = static_cast<uint8_t*>(allocateBlock(length));
    if (data == nullptr) {
        return RESULT_READER_NO_MEMORY;
    }
    const int32_t result = reader.readAt(uint64_t{headerLength} + offset, data, length);
    if (result != RESULT_OK) {
        // `copy` has not been touched yet, so the block has no other owner and must be released
        // here.
        releaseBlock(data);
        return result;
    }
    copy->length = length;
    copy->offset = offset;
    copy->bigEndian = bigEndian ? 1 : 0;
    copy->data = data;
    return RESULT_OK;
}

}  // namespace

int32_t readContainerHeader(StreamInterface* source, HeapCopy* copy) {
    if (copy == nullptr ||
        !stream::provides(source, stream::kTell | stream::kSeek | stream::kRead)) {
        return RESULT_MISSING;
    }
    SourceReader reader(source);

    uint32_t start = 0;
    int32_t result = stream::tell(source, start);
    if (result != RESULT_OK) {
        return result;
    }
    // The size is the position told at the end of the stream; the starting position is then
    // restored, though the reads below all seek to absolute positions.
    if ((result = reader.seek(SEEK_FROM_END, 0)) != RESULT_OK) {
        return result;
    }
    uint32_t size = 0;
    if ((result = stream::tell(source, size)) != RESULT_OK) {
        return result;
    }
    if ((result = reader.seek(SEEK_START, start)) != RESULT_OK) {
        return result;
    }
    if (size < kContainerHeaderSize) {
        return RESULT_BAD_FORMAT;
    }

    uint8_t header[kContainerHeaderSize];
    if ((result = reader.readAt(0, header, sizeof header)) != RESULT_OK) {
        return result;
    }
    bool bigEndian = false;
    if (header[0] == 'M' && header[1] == 'M') {
        bigEndian = true;
    } else if (header[0] != 'I' || header[1] != 'I') {
        return RESULT_BAD_FORMAT;
    }
    const uint32_t headerLength = load32(header + 2, bigEndian);
    // The heap needs at least 6 bytes, 2 for the entry count and 4 for the closing offset. Testing
    // headerLength > size first keeps the subtraction from wrapping.
    if (headerLength < kContainerHeaderSize || headerLength > size || size - headerLength < 6) {
        return RESULT_BAD_FORMAT;
    }
    const uint32_t heapLength = size - headerLength;

    uint8_t word[4];
    if ((result = reader.readAt(size - 4, word, 4)) != RESULT_OK) {
        return result;
    }
    const uint32_t directoryOffset = load32(word, bigEndian);
    // Leaves room for the 2-byte count before the closing offset: a 6-byte heap allows only offset
    // 0.
    if (directoryOffset > heapLength - 6) {
        return RESULT_BAD_FORMAT;
    }
    const uint64_t directoryPosition = uint64_t{headerLength} + directoryOffset;
    if ((result = reader.readAt(directoryPosition, word, 2)) != RESULT_OK) {
        return result;
    }
    const uint32_t count = load16(word, bigEndian);
    // A 16-bit count cannot overflow this product. 3276 entries give 32762 bytes and pass; 3277
    // give 32772 and are refused.
    const uint32_t directoryBytes = kEntrySize * count + 2;
    if (directoryBytes >= kMaxRootDirectoryBytes) {
        return RESULT_DIRECTORY_TOO_LARGE;
    }
    // The directory must end before the heap's closing directory offset.
    if (uint64_t{directoryOffset} + directoryBytes > heapLength - 4) {
        return RESULT_BAD_FORMAT;
    }
    auto* directory = static_cast<uint8_t*>(allocateBlock(directoryBytes));
    if (directory == nullptr) {
        return RESULT_READER_NO_MEMORY;
    }
    // Reads the count again along with the entries, so entry positions start at 2 within the
    // block.
    result = reader.readAt(directoryPosition, directory, directoryBytes);
    if (result == RESULT_OK) {
        result = readHeap(reader, headerLength, heapLength, directory, directoryBytes, count,
                          bigEndian, copy);
    }
    // The directory is needed only for the search and is released on success and failure alike;
    // the heap data are a separate block that passes to the caller.
    releaseBlock(directory);
    return result;
}

void releaseHeapCopy(HeapCopy* copy) {
    if (copy != nullptr) {
        releaseBlock(copy->data);
        // Only the pointer is cleared; the length, offset and byte order keep their old values.
        copy->data = nullptr;
    }
}

}  // namespace rawmill
