// The text records `rawmill info` lists, read from hostile heaps: every directory, entry and
// sub-heap that reaches outside its heap is passed over, never read past.

#include "raw_text_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rawmill_tool_test {
namespace {

using rawmill_tool::RawTextRecord;
using rawmill_tool::rawTextRecords;

// Low byte first, whatever the host's byte order, matching the 'II' mark that container() writes.
// Bits above the low 16 are dropped, so put32 can split a value into two calls: 26 comes out as 1A
// 00 00 00.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Written by heap() field by field as 10 bytes (2 + 4 + 4), not copied from memory, so padding in
// this struct never reaches the file. Offsets count from the start of the heap that holds the
// entry.
struct Entry {
    uint16_t tag;
    uint32_t length, offset;
};

// A heap: `data`, then a directory of `entries`, then the directory's offset.
std::vector<uint8_t> heap(std::vector<uint8_t> data, const std::vector<Entry>& entries) {
    // Taken before anything is appended, since the directory starts where the data ends.
    const uint32_t directory = uint32_t(data.size());
    put16(data, uint32_t(entries.size()));
    for (const Entry& e : entries) {
        put16(data, e.tag);
        put32(data, e.length);
        put32(data, e.offset);
    }
    put32(data, directory);
    return data;
}

// A little-endian container around a root heap.
std::vector<uint8_t> container(const std::vector<uint8_t>& root) {
    std::vector<uint8_t> file = {'I', 'I'};
    // The header's own length, 26, which is also where the root heap begins; resize() zero-fills
    // the bytes between.
    put32(file, 26);
    file.resize(26);
    file.insert(file.end(), root.begin(), root.end());
    return file;
}

std::vector<uint8_t> bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(RawTextRecordsTest, ListsTextRecordsOfEveryHeapAndPassesOverWhatReachesOutside) {
    const std::vector<uint8_t> inner = heap({'c', 'a', 'm', 'e', 'r', 'a', 0}, {{0x080B, 7, 0}});
    std::vector<uint8_t> outerData = bytes("note");
    // The inner heap lands right after the four bytes of "note", hence the offset 4 in the
    // sub-heap's entry below.
    outerData.insert(outerData.end(), inner.begin(), inner.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<std::pair<uint16_t, std::string>> want;
    };
    // Two cases rest on arithmetic. 0x00696861 in the length field is stored as 61 68 69 00, which
    // reads "ahi" and then a zero. Length 0xFFFFFFFF plus offset 2 is 1 in 32 bits, so a bounds
    // check done on that sum would let the entry through.
    const Case cases[] = {
        {"a note and a sub-heap's text",
         container(heap(outerData, {{0x0805, 4, 0}, {0x300A, uint32_t(inner.size()), 4}})),
         {{0x0805, "note"}, {0x080B, "camera"}}},
        {"text held in the entry itself, cut at its zero",
         container(heap({}, {{0x4805, 0x0069'6861, 0}})),
         {{0x4805, "ahi"}}},
        {"an entry past the heap's end",
         container(heap(bytes("abc"), {{0x0805, 3, 200}, {0x0806, 3, 0}})),
         {{0x0806, "abc"}}},
        {"a length that wraps around",
         container(heap(bytes("abc"), {{0x0805, 0xFFFFFFFF, 2}})),
         {}},
        {"a directory count past the end",
         container([] {
             std::vector<uint8_t> h = heap(bytes("abc"), {{0x0805, 3, 0}});
             // The directory follows three data bytes, so h[3] is the low byte of its count: 1
             // becomes 255 entries, 2550 bytes in a heap of 19.
             h[3] = 0xFF;
             return h;
         }()),
         {}},
        {"a directory offset past the end",
         container([] {
             std::vector<uint8_t> h = heap(bytes("abc"), {{0x0805, 3, 0}});
             // The last four bytes hold the directory's offset; its low byte goes from 3 to 240.
             h[h.size() - 4] = 0xF0;
             return h;
         }()),
         {}},
        {"a sub-heap that is the whole heap again",
         container([] {
             std::vector<uint8_t> h = heap(bytes("abc"), {{0x0805, 3, 0}, {0x300A, 0, 0}});
             const uint32_t size = uint32_t(h.size());
             // Skips the data, the count, the first entry and the second's tag. The size, 29, fits
             // the one byte patched.
             h[3 + 2 + 10 + 2] = uint8_t(size);  // the sub-heap's length: the heap itself
             return h;
         }()),
         // Listed once per level it is entered, a bounded number of times.
         {}},
        {"no container", bytes("not a container at all, not at all"), {}},
        {"a header longer than the file",
         [] {
             std::vector<uint8_t> f = container(heap(bytes("abc"), {{0x0805, 3, 0}}));
             // Raises the header length from 26 to 65535 in a file of 45 bytes.
             f[2] = 0xFF;
             f[3] = 0xFF;
             return f;
         }(),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RawTextRecord> got = rawTextRecords(c.file.data(), c.file.size());
        // Matched by name, so renaming the case means changing it here too; its empty list would
        // otherwise fail the size check.
        if (std::string(c.name) == "a sub-heap that is the whole heap again") {
            // Each level lists the note again, down to the depth limit, and then stops.
            ASSERT_FALSE(got.empty());
            EXPECT_LE(got.size(), 17u);
            for (const RawTextRecord& r : got) {
                EXPECT_EQ(r.text, "abc");
            }
            continue;
        }
        // Has to stop the test on a mismatch, because the loop indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].tag, c.want[i].first);
            EXPECT_EQ(got[i].text, c.want[i].second);
        }
    }
}

}  // namespace
}  // namespace rawmill_tool_test
