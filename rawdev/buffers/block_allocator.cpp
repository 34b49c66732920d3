#include "buffers/block_allocator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "rawmill/rawmill.h"

namespace rawmill {
namespace {

// Set by tests only; read by every allocation, in whatever thread it runs.
std::atomic<AllocationHook> gHook = nullptr;
BlockHeader* gFirst = nullptr;
size_t gLiveCount = 0;
std::mutex gMutex;

void* userPointer(BlockHeader* header) {
    return reinterpret_cast<unsigned char*>(header) + sizeof(BlockHeader);
}

// The live block whose user pointer is `block`, or null. Only our own headers are touched, so a
// foreign pointer is never dereferenced. Caller holds gMutex.
BlockHeader* findLive(const void* block) {
    for (BlockHeader* h = gFirst; h != nullptr; h = h->next) {
        if (userPointer(h) == block) {
            return h;
        }
    }
    return nullptr;
}

void* allocate(size_t size, bool zeroed) {
    if (size > UINT32_MAX) {
        return nullptr;
    }
    {
        // Band workers allocate at once; a test's counting hook then still sees one call at a time.
        std::lock_guard lock(gMutex);
        if (!allocationPermitted(size)) {
            return nullptr;
        }
    }
    const size_t total = sizeof(BlockHeader) + size;
    void* raw = zeroed ? std::calloc(1, total) : std::malloc(total);
    if (raw == nullptr) {
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(raw);
    void* user = userPointer(header);
    header->reserved = 0;
    header->owned = 1;
    header->size = static_cast<uint32_t>(size);
    header->self = user;
    std::lock_guard lock(gMutex);
    header->previous = nullptr;
    header->next = gFirst;
    if (gFirst != nullptr) {
        gFirst->previous = header;
    }
    gFirst = header;
    ++gLiveCount;
    return user;
}

}  // namespace

AllocationHook setAllocationHook(AllocationHook hook) {
    return gHook.exchange(hook);
}

bool allocationPermitted(size_t size) {
    const AllocationHook hook = gHook.load();
    return hook == nullptr || hook(size);
}

void* allocateBlock(size_t size) {
    return allocate(size, false);
}

void* allocateZeroedBlock(size_t size) {
    return allocate(size, true);
}

int32_t releaseBlock(void* block) {
    if (block == nullptr) {
        return RESULT_OK;
    }
    BlockHeader* header = nullptr;
    {
        std::lock_guard lock(gMutex);
        header = findLive(block);
        if (header == nullptr || header->self != block) {
            return RESULT_NOT_OWNED;
        }
        if (header->owned != 1) {
            return RESULT_OK;
        }
        if (header->previous != nullptr) {
            header->previous->next = header->next;
        } else {
            gFirst = header->next;
        }
        if (header->next != nullptr) {
            header->next->previous = header->previous;
        }
        --gLiveCount;
    }
    // A stale pointer to a freed block must not pass the self check by chance.
    header->self = nullptr;
    std::free(header);
    return RESULT_OK;
}

uint32_t blockSize(const void* block) {
    std::lock_guard lock(gMutex);
    const BlockHeader* header = findLive(block);
    return header != nullptr ? header->size : 0;
}

size_t liveBlockCount() {
    std::lock_guard lock(gMutex);
    return gLiveCount;
}

}  // namespace rawmill
