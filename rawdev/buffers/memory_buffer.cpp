/*
 * Serves a zero-filled memory block through the library's stream function table. The context of
 * each stream is a MemoryStore, and read, write, seek and tell share its one position, which stays
 * between 0 and size. Opening and closing only rewind, so the contents survive for the next user.
 * Creation takes three blocks (data, store and record) and release gives them back. A stream is
 * recognised by its read function, which lets bufferData and releaseMemoryBuffer turn away other
 * kinds.
 */
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "buffers/block_allocator.h"
#include "buffers/work_buffer.h"

namespace rawmill {
namespace {

MemoryStore* storeOf(void* context) {
    return static_cast<MemoryStore*>(context);
}

void memoryOpen(void* context, uint32_t /*mode*/, int32_t* result) {
    storeOf(context)->position = 0;
    *result = RESULT_OK;
}

void memoryClose(void* context, int32_t* result) {
    storeOf(context)->position = 0;
    *result = RESULT_OK;
}

void memoryRead(void* context, void* buffer, uint32_t* count, int32_t* result) {
    MemoryStore* store = storeOf(context);
    // The subtraction cannot wrap because position never passes size. With size 100, position 90
    // and 20 bytes asked for, n is 10; at the end it is 0 and the result is still RESULT_OK, so
    // callers must look at the count.
    const uint32_t n = std::min(*count, store->size - store->position);
    if (n > 0) {
        std::memmove(buffer, store->data + store->position, n);
    }
    *count = n;
    store->position += n;
    *result = RESULT_OK;
}

// Writing past the end is cut short; the count tells how much went in.
void memoryWrite(void* context, const void* buffer, uint32_t* count, int32_t* result) {
    MemoryStore* store = storeOf(context);
    const uint32_t n = std::min(*count, store->size - store->position);
    if (n > 0) {
        std::memmove(store->data + store->position, buffer, n);
    }
    *count = n;
    store->position += n;
    *result = RESULT_OK;
}

// The target is clamped to the buffer, so a seek never fails.
uint32_t memorySeek(void* context, uint32_t origin, int32_t offset, int32_t* result) {
    MemoryStore* store = storeOf(context);
    // Worked out in 64 bits so that a step before the start stays negative: position 10 and offset
    // -20 give -10, which the clamp turns into 0.
    int64_t target = offset;
    // Only the low 16 bits choose the base; a value that matches neither case counts from the
    // start.
    switch (origin & 0xFFFF) {
        case SEEK_CURRENT:
            target += store->position;
            break;
        case SEEK_FROM_END:
            target += store->size;
            break;
        default:
            break;
    }
    target = std::clamp<int64_t>(target, 0, store->size);
    store->position = static_cast<uint32_t>(target);
    *result = RESULT_OK;
    return store->position;
}

uint32_t memoryTell(void* context, int32_t* result) {
    *result = RESULT_OK;
    return storeOf(context)->position;
}

// The library's own streams: kind bytes 0 and 2.
constexpr StreamInterface kMemoryStream = {nullptr,    0,           2,          0,
                                           memoryOpen, memoryClose, memoryRead, memoryWrite,
                                           memorySeek, memoryTell,  nullptr};

// A plane of several megabytes is touched page by page as it is first written; in 2 MiB pages
// it takes a few hundred times fewer faults. Only advice: the kernel may ignore it.
void preferLargePages(uint8_t* data, uint32_t size) {
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    // Start rounds up and end rounds down, so the advice covers only whole large pages inside the
    // block. For 6 MiB at address 3 MiB the range is 4 to 8 MiB; a block without a whole page
    // gives no range.
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLargePage - 1);
    if (end > start) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
}

}  // namespace

WorkBuffer* createMemoryBuffer(uint32_t size, uint16_t progressMode, ProgressFunction progress) {
    auto* data = static_cast<uint8_t*>(allocateZeroedBlock(size));
    auto* store = static_cast<MemoryStore*>(allocateZeroedBlock(sizeof(MemoryStore)));
    auto* buffer = static_cast<WorkBuffer*>(allocateZeroedBlock(sizeof(WorkBuffer)));
    if (data == nullptr || store == nullptr || buffer == nullptr) {
        releaseBlock(buffer);
        releaseBlock(store);
        releaseBlock(data);
        return nullptr;
    }
    preferLargePages(data, size);
    store->data = data;
    store->size = size;
    store->position = 0;
    store->external = 0;
    *buffer = kMemoryStream;
    // Set after the table is copied in, since the copy would overwrite these fields.
    buffer->context = store;
    buffer->progressMode = progressMode;
    buffer->progress = progress;
    return buffer;
}

bool isMemoryBuffer(const WorkBuffer* buffer) {
    return buffer != nullptr && buffer->read == memoryRead && buffer->context != nullptr;
}

uint8_t* bufferData(const WorkBuffer* buffer) {
    return isMemoryBuffer(buffer) ? storeOf(buffer->context)->data : nullptr;
}

void releaseMemoryBuffer(WorkBuffer* buffer, int freeData) {
    if (!isMemoryBuffer(buffer)) {
        return;
    }
    MemoryStore* store = storeOf(buffer->context);
    // Any value other than 1 leaves the data block to the caller, who must have fetched its
    // address with bufferData beforehand.
    if (freeData == 1 && store->external == 0) {
        releaseBlock(store->data);
    }
    releaseBlock(store);
    releaseBlock(buffer);
}

}  // namespace rawmill
