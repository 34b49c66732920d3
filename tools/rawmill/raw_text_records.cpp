/*
 * Collects the text records of a RAW container by walking its nested heaps. The path overload maps
 * the file read-only and passes the bytes to the other overload, which checks the byte order mark
 * and header length and starts walkHeap on what follows the header. A heap ends with a four-byte
 * offset to its directory of ten-byte entries, and walkHeap calls itself for entries that are
 * heaps themselves. One Walk carries the byte order and the results through all levels.
 */
#include "raw_text_records.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace rawmill_tool {

namespace {

constexpr uint16_t kStorageMask = 0xC000;
constexpr uint16_t kTypeMask = 0x3800;
constexpr uint16_t kText = 0x0800;
constexpr uint16_t kInEntry = 0x4000;
constexpr uint32_t kEntryBytes = 10;
constexpr int kMaxDepth = 16;

struct Walk {
    bool bigEndian;
    // One entry visited per ten heap bytes at most, so that overlapping sub-heaps end.
    uint64_t budget;
    std::vector<RawTextRecord> found;
};

// The bytes 0x12 0x34 give 0x1234 when big-endian and 0x3412 otherwise.
uint32_t load(const uint8_t* p, int bytes, bool bigEndian) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= uint32_t(p[i]) << (8 * (bigEndian ? bytes - 1 - i : i));
    }
    return v;
}

void walkHeap(const uint8_t* heap, uint32_t length, int depth, Walk& w) {
    // Six bytes hold an entry count and the directory offset; less would make the subtractions
    // below wrap.
    if (length < 6 || depth > kMaxDepth) {
        return;
    }
    const uint32_t directory = load(heap + length - 4, 4, w.bigEndian);
    if (directory > length - 6) {
        return;
    }
    const uint32_t count = load(heap + directory, 2, w.bigEndian);
    // Summed in 64 bits so that a large offset cannot wrap. With length 100 and directory 74, two
    // entries end at 96 and just fit.
    if (uint64_t{directory} + 2 + uint64_t{count} * kEntryBytes > length - 4) {
        return;
    }
    for (uint32_t i = 0; i < count && w.budget > 0; ++i, --w.budget) {
        const uint8_t* entry = heap + directory + 2 + i * kEntryBytes;
        const uint16_t tag = uint16_t(load(entry, 2, w.bigEndian));
        const bool inEntry = (tag & kStorageMask) == kInEntry;
        // An in-entry record keeps its data in the eight bytes after the tag, where others have
        // size and offset. Tag 0x4805 is such a record, and its type bits give 0x0800, text.
        const uint32_t size = inEntry ? 8 : load(entry + 2, 4, w.bigEndian);
        const uint32_t offset = load(entry + 6, 4, w.bigEndian);
        const uint8_t* data = inEntry ? entry + 2 : heap + offset;
        if (!inEntry && (tag & kStorageMask) != 0) {
            continue;
        }
        if (!inEntry && uint64_t{offset} + size > length) {
            continue;
        }
        const uint16_t type = tag & kTypeMask;
        if (type == kText) {
            const char* text = reinterpret_cast<const char*>(data);
            // strnlen stops at the record's size, so text without a zero byte is taken whole.
            w.found.push_back({tag, std::string(text, strnlen(text, size))});
        } else if ((type == 0x2000 || type == 0x2800 || type == 0x3000) && !inEntry) {
            // The sub-heap's own start becomes the base for its offsets.
            walkHeap(data, size, depth + 1, w);
        }
    }
}

}  // namespace

std::vector<RawTextRecord> rawTextRecords(const uint8_t* file, size_t size) {
    if (size < 26 || size > 0xFFFFFFFFu) {
        return {};
    }
    const bool little = file[0] == 'I' && file[1] == 'I';
    const bool big = file[0] == 'M' && file[1] == 'M';
    // The root heap runs from the header's end to the end of the file.
    const uint32_t header = load(file + 2, 4, big);
    if (!(little || big) || header < 26 || header >= size) {
        return {};
    }
    const uint32_t length = uint32_t(size) - header;
    Walk w{big, length / 10 + 1, {}};
    walkHeap(file + header, length, 0, w);
    return w.found;
}

std::string shownText(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        // The cast keeps bytes from 0x80 up, as in UTF-8, from counting as negative and being
        // replaced.
        if (static_cast<unsigned char>(c) < 0x20) {
            c = '?';
        }
    }
    return shown;
}

std::vector<RawTextRecord> rawTextRecords(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat st {};
    void* map = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    if (map == MAP_FAILED) {
        return {};
    }
    std::vector<RawTextRecord> found =
        rawTextRecords(static_cast<const uint8_t*>(map), size_t(st.st_size));
    munmap(map, size_t(st.st_size));
    return found;
}

}  // namespace rawmill_tool
