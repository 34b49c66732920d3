#pragma once

#include <cstddef>
#include <cstdint>

#include "rawmill/rawmill.h"

namespace rawmill {

// A stream the library makes for itself over a memory block or a temporary file. Consumers use
// only its stream functions, so both kinds serve the same code.
using WorkBuffer = StreamInterface;
using ProgressFunction = decltype(StreamInterface::progress);

// Longest path a file store holds (its name field keeps a terminator after it).
inline constexpr size_t kMaxStoreName = 255;

// Context of a memory buffer. `external` non-zero keeps `data` alive on release; the library
// always makes 0.
struct MemoryStore {
    uint8_t* data;
    uint32_t size;
    uint32_t position;
    uint16_t external;
};

// Context of a file buffer; the file is opened on first use, not at creation.
struct FileStore {
    char name[kMaxStoreName + 1];
    int file;     // -1 while closed
    int unnamed;  // the descriptor of a nameless file, kept across closes; else -1
};

// A buffer over `size` zero bytes; null when an allocation fails.
WorkBuffer* createMemoryBuffer(uint32_t size, uint16_t progressMode, ProgressFunction progress);

// A buffer over the file `name`; creates no file. Null when an allocation fails or the name is
// missing or longer than kMaxStoreName.
WorkBuffer* createFileBuffer(const char* name, uint16_t progressMode, ProgressFunction progress);

// A buffer over the nameless open file `fd`, which it takes over (closed on release, also when
// this fails). Opening it again, even for creation, reuses the descriptor. Null when an
// allocation fails.
WorkBuffer* createUnnamedFileBuffer(int fd, uint16_t progressMode, ProgressFunction progress);

// The data block of a memory buffer for direct access; null for any other stream.
uint8_t* bufferData(const WorkBuffer* buffer);

// True when `buffer` is a memory buffer made by createMemoryBuffer.
bool isMemoryBuffer(const WorkBuffer* buffer);

// Releases the record and its store; the data block too when `freeData` is 1 and the store is
// not external. Null is ignored.
void releaseMemoryBuffer(WorkBuffer* buffer, int freeData);

// Closes the file if open, deletes it when `deleteFile` is 1, releases the record and its store.
// Null is ignored.
void releaseFileBuffer(WorkBuffer* buffer, int deleteFile);

}  // namespace rawmill
