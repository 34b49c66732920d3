#include "input/property_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <tuple>

#include "buffers/block_allocator.h"
#include "input/byte_view.h"

namespace rawmill {
namespace {

constexpr uint32_t kEntrySize = 10;
constexpr uint16_t kStorageMask = 0xC000;
constexpr uint16_t kStorageInEntry = 0x4000;
constexpr uint16_t kTypeMask = 0x3800;
constexpr uint16_t kTypeBytes = 0x0000;
constexpr uint16_t kTypeText = 0x0800;
constexpr uint16_t kType16 = 0x1000;
constexpr uint16_t kType32 = 0x1800;

bool isSubHeap(uint16_t tag) {
    const uint16_t type = tag & kTypeMask;
    return (tag & kStorageMask) == 0 && (type == 0x2000 || type == 0x2800 || type == 0x3000);
}

bool isValid(const HeapView* view) {
    return view != nullptr && view->typeTag == kHeapViewTypeTag && view->size == kHeapViewSize;
}

struct Directory {
    uint32_t offset;
    uint32_t count;
};

// The directory of a heap, or nothing when it does not lie inside the heap before the closing
// 4-byte directory offset.
std::optional<Directory> directoryOf(ByteView heap, bool bigEndian) {
    if (heap.size() < 6) {
        return std::nullopt;
    }
    const uint32_t offset = *heap.get32(heap.size() - 4, bigEndian);
    const ByteView body(heap.data(), heap.size() - 4);
    const std::optional<uint16_t> count = body.get16(offset, bigEndian);
    if (!count || !body.contains(uint64_t{offset} + 2, uint64_t{kEntrySize} * *count)) {
        return std::nullopt;
    }
    return Directory{offset, *count};
}

// Little-endian bytes of `value` into `destination`, as far as `capacity` reaches.
void storeLittleEndian(uint32_t value, int bytes, uint8_t* destination, size_t at,
                       size_t capacity) {
    for (int i = 0; i < bytes && at + i < capacity; ++i) {
        destination[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A sub-heap by its bytes and the depth it is reached at: searching it again gives the same
// answer, so each is searched once per search however often it is listed.
using SubHeapKey = std::tuple<const uint8_t*, uint32_t, int>;

struct Search {
    uint16_t tag;
    uint8_t* destination;
    size_t capacity;
    uint32_t entriesLeft;
    std::map<SubHeapKey, int32_t> searched;  // sub-heaps that did not hold the record
};

// Copies the record of a matching entry, cut to the destination's capacity.
int32_t copyRecord(ByteView heap, bool bigEndian, uint64_t entry, uint16_t tag, uint32_t length,
                   uint32_t offset, const Search& search) {
    const std::optional<ByteView> source =
        (tag & kStorageMask) == kStorageInEntry ? heap.sub(entry + 2, 8) : heap.sub(offset, length);
    if (!source) {
        return RESULT_BAD_FORMAT;
    }
    uint8_t* out = search.destination;
    const size_t capacity = search.capacity;
    switch (tag & kTypeMask) {
        case kTypeBytes:
        case kTypeText:
            std::memcpy(out, source->data(), std::min(source->size(), capacity));
            break;
        case kType16:
            for (size_t i = 0; i + 2 <= source->size() && i < capacity; i += 2) {
                storeLittleEndian(*source->get16(i, bigEndian), 2, out, i, capacity);
            }
            break;
        case kType32:
            for (size_t i = 0; i + 4 <= source->size() && i < capacity; i += 4) {
                storeLittleEndian(*source->get32(i, bigEndian), 4, out, i, capacity);
            }
            break;
        default:
            storeLittleEndian(0xFFFFFFFF, 4, out, 0, capacity);
            break;
    }
    return RESULT_OK;
}

int32_t searchHeap(const HeapView* view, Search& search, int depth) {
    if (!isValid(view)) {
        return PROPS_BAD_VIEW;
    }
    const bool bigEndian = view->bigEndian != 0;
    const ByteView heap(view->base, view->length);
    const std::optional<Directory> directory = directoryOf(heap, bigEndian);
    if (!directory) {
        return RESULT_BAD_FORMAT;
    }
    int32_t result = PROPS_NOT_FOUND;
    for (uint32_t i = 0; i < directory->count; ++i) {
        if (search.entriesLeft == 0) {
            return RESULT_BAD_FORMAT;
        }
        --search.entriesLeft;
        const uint64_t entry = uint64_t{directory->offset} + 2 + uint64_t{kEntrySize} * i;
        const uint16_t tag = *heap.get16(entry, bigEndian);
        const uint32_t length = *heap.get32(entry + 2, bigEndian);
        const uint32_t offset = *heap.get32(entry + 6, bigEndian);
        if (isSubHeap(tag)) {
            const std::optional<ByteView> sub = heap.sub(offset, length);
            if (!sub || depth >= kMaxHeapDepth) {
                return RESULT_BAD_FORMAT;
            }
            const SubHeapKey key{sub->data(), length, depth + 1};
            if (const auto known = search.searched.find(key); known != search.searched.end()) {
                result = known->second;
                continue;
            }
            HeapView* child = nullptr;
            const int32_t opened = openHeap(sub->data(), bigEndian, length, &child);
            if (opened == RESULT_BAD_FORMAT) {
                return opened;
            }
            // Without a handle the search of this sub-heap fails as an invalid view.
            const int32_t found = searchHeap(child, search, depth + 1);
            if (child == nullptr) {
                result = found;
                continue;
            }
            // Closing a view only frees it; the search result is what counts.
            [[maybe_unused]] const int32_t closed = closeHeap(child);
            if (found == RESULT_OK || found == RESULT_BAD_FORMAT) {
                return found;
            }
            search.searched.emplace(key, found);
            result = found;
        } else if (tag == search.tag) {
            return copyRecord(heap, bigEndian, entry, tag, length, offset, search);
        }
    }
    return result;
}

}  // namespace

int32_t openHeap(const uint8_t* base, bool bigEndian, uint32_t length, HeapView** view) {
    if (view == nullptr) {
        return PROPS_BAD_VIEW;
    }
    *view = nullptr;
    if (base == nullptr || !directoryOf(ByteView(base, length), bigEndian)) {
        return RESULT_BAD_FORMAT;
    }
    void* memory = allocationPermitted(sizeof(HeapView)) ? std::malloc(sizeof(HeapView)) : nullptr;
    if (memory == nullptr) {
        std::fputs("::kvrPsPropsProlog:quarlibAllocMemory () failed.\n", stdout);
        std::fflush(stdout);
        return PROPS_NO_MEMORY;
    }
    *view =
        new (memory) HeapView{kHeapViewTypeTag, kHeapViewSize, bigEndian ? 1u : 0u, base, length};
    return RESULT_OK;
}

int32_t findProperty(const HeapView* view, uint16_t tag, void* destination, size_t capacity) {
    if (destination == nullptr && capacity > 0) {
        return PROPS_BAD_VIEW;
    }
    if (!isValid(view)) {
        return PROPS_BAD_VIEW;
    }
    // Each sub-heap searched once, a heap holds at most one entry per kEntrySize bytes unless
    // its sub-heaps overlap, so this budget never cuts a sound search short and keeps a hostile
    // one linear in the heap's size.
    const uint32_t budget = view->length / kEntrySize + 1;
    Search search{tag, static_cast<uint8_t*>(destination), capacity, budget, {}};
    try {
        return searchHeap(view, search, 0);
    } catch (const std::bad_alloc&) {
        return PROPS_NO_MEMORY;
    }
}

int32_t closeHeap(HeapView* view) {
    if (!isValid(view)) {
        return PROPS_BAD_VIEW;
    }
    // A stale handle must not look valid afterwards.
    view->typeTag = 0;
    std::free(view);
    return RESULT_OK;
}

int32_t readPictureProperties(const HeapCopy* copy, PictureProperties* properties) {
    if (copy == nullptr || properties == nullptr) {
        return RESULT_MISSING;
    }
    HeapView* root = nullptr;
    const int32_t opened = openHeap(copy->data, copy->bigEndian != 0, copy->length, &root);
    if (opened == PROPS_NO_MEMORY) {
        std::fputs(
            "kvrPsReadOpenImagePropsFromMemory:kvrPsPropsProlog () failed. "
            "[QUARLIB_STG_E_INSUFFICIENTMEMORY]\n",
            stdout);
        std::fflush(stdout);
    }
    if (opened != RESULT_OK) {
        return RESULT_BAD_FORMAT;
    }
    int32_t result = RESULT_OK;
    for (const PropertyField& field : kPropertyFields) {
        const int32_t found =
            findProperty(root, field.tag, properties->bytes() + field.offset, field.size);
        // Only the absence of an optional record is forgiven; a malformed heap never is.
        if (found != RESULT_OK && (field.required || found == RESULT_BAD_FORMAT)) {
            result = RESULT_BAD_FORMAT;
            break;
        }
    }
    if (closeHeap(root) != RESULT_OK) {
        result = RESULT_BAD_FORMAT;
    }
    return result;
}

}  // namespace rawmill
