/*
 * Builds property heaps in memory, in both byte orders, and checks what the reader makes of them.
 * Most tests go through parse, which runs the whole read into a zeroed PictureProperties; those
 * about a single search open a view, call findProperty and close the view again. The later tests
 * feed broken, deeply nested and heavily shared heaps, then failing allocations and invalid views,
 * to pin down which result code comes back and that the search stays bounded.
 */
#include "input/property_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "buffers/block_allocator.h"
#include "container_builder.h"
#include "rawdev/buffers/allocation_failure.h"

namespace rawmill {
namespace {

using testing::Bytes;
using testing::HeapBuilder;

struct Parsed {
    int32_t result;
    PictureProperties properties;
};

// The copy only points at the heap's bytes, so these must outlive the read. The const_cast is
// needed because the structure holds a pointer to non-const data. Properties start at zero, which
// lets a test tell an absent record from one that was read.
Parsed parse(const Bytes& heap, bool bigEndian) {
    HeapCopy copy{static_cast<uint32_t>(heap.size()), static_cast<uint8_t>(bigEndian), 0,
                  const_cast<uint8_t*>(heap.data())};
    Parsed parsed{0, PictureProperties{}};
    parsed.result = readPictureProperties(&copy, &parsed.properties);
    return parsed;
}

// Uses one flag both to build the heap and to read it, so the two byte orders cannot disagree.
Parsed parse(const HeapBuilder& heap, bool bigEndian = false) {
    return parse(heap.build(bigEndian), bigEndian);
}

// Compares field by field through the table, so a mismatch names its record and bytes that belong
// to no field are not compared.
void expectSameBytes(const PictureProperties& got, const PictureProperties& expected) {
    for (const PropertyField& field : kPropertyFields) {
        EXPECT_EQ(
            std::memcmp(got.bytes() + field.offset, expected.bytes() + field.offset, field.size), 0)
            << "record 0x" << std::hex << field.tag;
    }
}

TEST(PropertyReaderTest, EveryRecordArrivesLittleEndianInEitherOrder) {
    const PictureProperties expected = testing::expectedSampleProperties();
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        const Parsed parsed = parse(testing::sampleProperties(), bigEndian);
        ASSERT_EQ(parsed.result, RESULT_OK);
        expectSameBytes(parsed.properties, expected);
    }
}

TEST(PropertyReaderTest, NamedValuesComeFromTheirRecords) {
    // A few values by hand, in the order that differs most from memory.
    HeapBuilder heap = testing::sampleProperties(false);
    std::vector<uint16_t> geometry(17, 0);
    geometry[1] = 3152;
    geometry[2] = 2068;
    geometry[7] = 0x0C4F;
    HeapBuilder front;
    // The start of the coded data is the sum of the second and third values, 0xFFFFFFF0 + 0x20 =
    // 0x100000010; a sum in 32 bits would give 0x10.
    front.words16(kTagGeometry, geometry).words32(kTagDecoderTable, {2, 0xFFFFFFF0, 0x20, 0});
    front.inEntry(kTagRecord5803, 0x11223344, 0x55667788);
    // The sample goes in last, as a sub-heap, because the first match wins: its own geometry and
    // decoder table must come after the ones written by hand.
    front.subHeap(0x2001, heap);
    const Parsed parsed = parse(front, true);
    ASSERT_EQ(parsed.result, RESULT_OK);
    const PictureProperties& p = parsed.properties;
    EXPECT_EQ(p.geometry.sensorWidth(), 3152);
    EXPECT_EQ(p.geometry.sensorHeight(), 2068);
    EXPECT_EQ(p.geometry.lastColumn(), 0x0C4F);
    EXPECT_EQ(p.bytes()[props::kGeometry + 2], 0x50);  // 3152 = 0x0C50, low byte first
    EXPECT_EQ(p.bytes()[props::kGeometry + 3], 0x0C);
    EXPECT_EQ(p.tableSet(), 2u);
    EXPECT_EQ(p.codedDataStart(), uint64_t{0xFFFFFFF0} + 0x20);  // no 32-bit wrap
    EXPECT_EQ(p.record5803[0], 0x11223344u);
    EXPECT_EQ(p.record5803[1], 0x55667788u);
    EXPECT_EQ(p.colourSpace, 0);
    EXPECT_EQ(p.gainScale, 0);
}

TEST(PropertyReaderTest, EachRequiredRecordIsRequired) {
    for (const PropertyField& field : kPropertyFields) {
        SCOPED_TRACE(::testing::Message() << "record 0x" << std::hex << field.tag);
        // Leaves out one record per round. A missing required record fails the whole read, while a
        // missing optional one leaves its field at zero.
        const Parsed parsed = parse(testing::sampleProperties(true, field.tag));
        if (field.required) {
            EXPECT_EQ(parsed.result, RESULT_BAD_FORMAT);
        } else {
            EXPECT_EQ(parsed.result, RESULT_OK);
            const uint8_t* at = parsed.properties.bytes() + field.offset;
            EXPECT_EQ(at[0] | at[1], 0);
        }
    }
}

TEST(PropertyReaderTest, ShortRecordsFillTheFrontAndLongOnesAreCut) {
    HeapBuilder heap;
    heap.words16(kTagGeometry, {7, 8, 9});           // 3 of 17 words
    std::vector<uint16_t> longShotInfo(40, 0xABCD);  // 40 of 33 words
    heap.words16(kTagShotInfo, longShotInfo);
    heap.bytes(kTagText080B, Bytes(50, 'x'));  // 50 of 32 bytes
    heap.words16(kTagColourSpace, {2, 3, 4});  // 3 of 1 word
    heap.words16(kTagGainScale, {});
    PictureProperties props{};
    // This heap lacks required records, so readPictureProperties would refuse it. The fields are
    // therefore fetched one at a time with findProperty.
    HeapView* view = nullptr;
    const Bytes bytes = heap.build(true);
    ASSERT_EQ(openHeap(bytes.data(), true, static_cast<uint32_t>(bytes.size()), &view), RESULT_OK);
    for (const PropertyField& field : kPropertyFields) {
        // A field the heap lacks is not found and stays zero.
        static_cast<void>(findProperty(view, field.tag, props.bytes() + field.offset, field.size));
    }
    EXPECT_EQ(closeHeap(view), RESULT_OK);
    EXPECT_EQ(props.geometry.word[0], 7);
    EXPECT_EQ(props.geometry.word[2], 9);
    EXPECT_EQ(props.geometry.word[3], 0);
    EXPECT_EQ(props.geometry.word[16], 0);
    EXPECT_EQ(props.shotInfo[32], 0xABCD);
    EXPECT_EQ(props.cameraSettings[0], 0);  // the next field is untouched
    // The 32 characters fill the field with no closing zero, so the length has to be given.
    EXPECT_EQ(std::string(props.text080B, 32), std::string(32, 'x'));
    EXPECT_EQ(props.shotInfo[0], 0xABCD);
    EXPECT_EQ(props.colourSpace, 2);
    EXPECT_EQ(props.gainScale, 0);
}

TEST(PropertyReaderTest, FirstMatchInDepthFirstDirectoryOrderWins) {
    // The value 2 lies two sub-heaps down once deeper is added to a heap. It still beats a
    // top-level 5 that is listed later, since a sub-heap is searched to its bottom before the next
    // entry is looked at.
    const HeapBuilder inner = HeapBuilder().words16(kTagColourSpace, {2});
    const HeapBuilder deeper = HeapBuilder().subHeap(0x3001, inner);
    struct Case {
        const char* name;
        HeapBuilder heap;
        uint16_t expected;
    };
    const Case cases[] = {
        {"sub-heap before top level",
         HeapBuilder().subHeap(0x2801, deeper).words16(kTagColourSpace, {5}), 2},
        {"top level before sub-heap",
         HeapBuilder().words16(kTagColourSpace, {5}).subHeap(0x2801, deeper), 5},
        {"earlier sub-heap first",
         HeapBuilder()
             .subHeap(0x2001, HeapBuilder().words16(kTagColourSpace, {6}))
             .subHeap(0x2002, inner),
         6},
        {"two matches at one level",
         HeapBuilder().words16(kTagColourSpace, {8}).words16(kTagColourSpace, {9}), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool bigEndian : {false, true}) {
            const Bytes bytes = c.heap.build(bigEndian);
            HeapView* view = nullptr;
            ASSERT_EQ(openHeap(bytes.data(), bigEndian, static_cast<uint32_t>(bytes.size()), &view),
                      RESULT_OK);
            uint16_t value = 0;
            EXPECT_EQ(findProperty(view, kTagColourSpace, &value, 2), RESULT_OK);
            EXPECT_EQ(value, c.expected);
            // A record that is nowhere in the heap has its own code, distinct from the one for a
            // damaged structure.
            EXPECT_EQ(findProperty(view, kTagGainScale, &value, 2), PROPS_NOT_FOUND);
            EXPECT_EQ(closeHeap(view), RESULT_OK);
        }
    }
}

TEST(PropertyReaderTest, StorageAndTypeDecideTheCopy) {
    struct Case {
        const char* name;
        HeapBuilder heap;
        uint16_t tag;
        Bytes expected;  // little-endian result, 8 bytes
    };
    // The tag tells both where the data lies and how it is converted. 0x5001 and 0x1001 are both
    // 16-bit records, and the extra 0x4000 means that the eight bytes sit in the entry itself.
    // Built big-endian, 0x11223344 is stored as 11 22 33 44; as 16-bit values it arrives as 22 11
    // 44 33, as bytes it stays as it was. A sub-heap type held in the entry has no heap to enter
    // and yields four 0xFF bytes, still with RESULT_OK.
    const Case cases[] = {
        {"16-bit values held in the entry",
         HeapBuilder().inEntry(0x5001, 0x11223344, 0x55667788),
         0x5001,
         {0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0x88, 0x77}},
        {"bytes held in the entry",
         HeapBuilder().inEntry(0x4001, 0x11223344, 0x55667788),
         0x4001,
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {"sub-heap type stored in the entry",
         HeapBuilder().inEntry(0x6001, 1, 2),
         0x6001,
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"odd byte of 16-bit record ignored",
         HeapBuilder().bytes(0x1001, {0x12, 0x34, 0x56}),
         0x1001,
         {0x34, 0x12, 0, 0, 0, 0, 0, 0}},
        {"32-bit values converted",
         HeapBuilder().bytes(0x1801, {1, 2, 3, 4, 5, 6, 7, 8}),
         0x1801,
         {4, 3, 2, 1, 8, 7, 6, 5}},
        {"text unchanged",
         HeapBuilder().bytes(0x0801, {'a', 'b', 'c'}),
         0x0801,
         {'a', 'b', 'c', 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.heap.build(true);
        HeapView* view = nullptr;
        ASSERT_EQ(openHeap(bytes.data(), true, static_cast<uint32_t>(bytes.size()), &view),
                  RESULT_OK);
        // Starts at zero so that the expected values also show that bytes past a short record are
        // left alone.
        Bytes got(8, 0);
        EXPECT_EQ(findProperty(view, c.tag, got.data(), got.size()), RESULT_OK);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(closeHeap(view), RESULT_OK);
    }
}

// A heap whose colour-space record lies `levels` sub-heaps below it.
HeapBuilder nested(int levels) {
    HeapBuilder heap = HeapBuilder().words16(kTagColourSpace, {3});
    // Each round wraps the heap so far in one more sub-heap; with 0 levels the record lies in the
    // returned heap itself.
    for (int i = 0; i < levels; ++i) {
        heap = HeapBuilder().subHeap(0x2000, heap);
    }
    return heap;
}

TEST(PropertyReaderTest, SubHeapsNestUpTo16Levels) {
    for (int levels : {15, 16, 17}) {
        HeapBuilder heap = testing::sampleProperties(false);
        // The sub-heap added here is a level too, hence levels - 1: for 16, nested makes 15 and
        // this one is the sixteenth. It follows the required records, so they are found before the
        // search goes down.
        heap.subHeap(0x2005, nested(levels - 1));
        const Parsed parsed = parse(heap);
        if (levels <= kMaxHeapDepth) {
            EXPECT_EQ(parsed.result, RESULT_OK) << levels;
            EXPECT_EQ(parsed.properties.colourSpace, 3) << levels;
        } else {
            // Even though the record is optional, the structure is at fault.
            EXPECT_EQ(parsed.result, RESULT_BAD_FORMAT) << levels;
        }
    }
}

// Replaces the directory entry `index` of a little-endian heap.
Bytes withEntry(Bytes heap, int index, uint16_t tag, uint32_t length, uint32_t offset) {
    uint32_t directory;
    // The last four bytes of a heap give the offset of its directory. Copying them straight into
    // an integer relies on a little-endian machine.
    std::memcpy(&directory, heap.data() + heap.size() - 4, 4);
    Bytes entry;
    testing::put16(entry, tag, false);
    testing::put32(entry, length, false);
    testing::put32(entry, offset, false);
    // A directory is a 2-byte count followed by entries of 10 bytes: tag, length and offset. With
    // the directory at 100, entry 2 starts at 100 + 2 + 20 = 122.
    std::copy(entry.begin(), entry.end(), heap.begin() + directory + 2 + 10 * index);
    return heap;
}

TEST(PropertyReaderTest, MalformedHeapsAreRefusedWithoutReadingOutside) {
    // All required records come first, so only the walk for the optional records meets the fault
    // in the trailing entry.
    HeapBuilder base = testing::sampleProperties(false);
    // A harmless last entry for the cases to overwrite.
    base.raw(0x0001, 0, 0);
    const Bytes good = base.build(false);
    // The heap holds every field but the two optional ones, so their number is also the index of
    // the extra entry behind them.
    const int last = static_cast<int>(std::size(kPropertyFields)) - 2;
    const uint32_t size = static_cast<uint32_t>(good.size());
    uint32_t directory;
    std::memcpy(&directory, good.data() + size - 4, 4);
    auto withDirectory = [&](uint32_t offset) {
        Bytes bytes = good;
        std::memcpy(bytes.data() + size - 4, &offset, 4);
        return bytes;
    };
    Bytes countTooLarge = good;
    // Raises the low byte of the count by one, so the directory claims 10 bytes more than it has
    // and runs into the closing offset.
    countTooLarge[directory] += 1;

    struct Case {
        const char* name;
        Bytes heap;
    };
    // The wrapping cases pick values whose 32-bit sums look harmless: 0xFFFFFFFE + 2 gives 0, and
    // 0xFFFFFFF0 + 0x20 gives 0x10, well inside the heap. Five bytes are too few because even an
    // empty directory needs 2 for its count and 4 for the closing offset. The optional record at
    // size - 1 is 2 bytes long and so passes the end by one.
    const Case cases[] = {
        {"empty heap", {}},
        {"five bytes", Bytes(5, 0)},
        {"directory offset past the end", withDirectory(size)},
        {"directory offset wraps", withDirectory(0xFFFFFFFE)},
        {"directory count reaches the closing offset", countTooLarge},
        {"sub-heap beyond the heap", withEntry(good, last, 0x2000, 100, size)},
        {"sub-heap length wraps", withEntry(good, last, 0x2800, 0xFFFFFFF0, 0x20)},
        {"sub-heap shorter than a directory", withEntry(good, last, 0x3000, 5, 0)},
        {"sub-heap that is the heap itself", withEntry(good, last, 0x2000, size, 0)},
        {"optional record beyond the heap", withEntry(good, last, kTagColourSpace, 2, size - 1)},
        {"required record beyond the heap", withEntry(good, 0, kTagRecord1810, 28, size)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused heap must give back the views opened on the way, so the number of live blocks
        // may not change.
        const size_t before = liveBlockCount();
        EXPECT_EQ(parse(c.heap, false).result, RESULT_BAD_FORMAT);
        EXPECT_EQ(liveBlockCount(), before);
    }
    // An entry nobody looks at may point anywhere.
    EXPECT_EQ(parse(withEntry(good, last, 0x7777, 0xFFFFFFFF, 0xFFFFFFFF), false).result,
              RESULT_OK);
}

TEST(PropertyReaderTest, SharedSubHeapsCannotMakeTheSearchEndless) {
    // Every level lists the next one 64 times: 64^16 paths in a few kilobytes.
    Bytes heap = HeapBuilder().build(false);
    for (int level = 0; level < kMaxHeapDepth; ++level) {
        const uint32_t inner = static_cast<uint32_t>(heap.size());
        HeapBuilder outer;
        for (int i = 0; i < 64; ++i) {
            // The entry's length is the size of everything built so far and its offset is 0, so
            // all 64 entries name the same inner heap.
            outer.raw(0x2000, inner, 0);
        }
        Bytes bytes = outer.build(false);
        // The raw entries point at offset 0; put the inner heap there.
        Bytes combined = heap;
        const uint32_t directory = static_cast<uint32_t>(combined.size());
        // Drops the closing offset of the new directory, which counted from 0, and writes one for
        // its place behind the inner heap.
        combined.insert(combined.end(), bytes.begin(), bytes.end() - 4);
        testing::put32(combined, directory, false);
        heap = combined;
    }
    HeapView* view = nullptr;
    ASSERT_EQ(openHeap(heap.data(), false, static_cast<uint32_t>(heap.size()), &view), RESULT_OK);
    uint16_t value = 0;
    // Each level is searched once, so the search ends, and finds nothing.
    EXPECT_EQ(findProperty(view, kTagColourSpace, &value, 2), PROPS_NOT_FOUND);
    EXPECT_EQ(closeHeap(view), RESULT_OK);
}

// `levels` heaps, each listing the one below it `fanOut` times: fanOut^levels paths through a heap
// of a few hundred bytes.
Bytes sharedNest(int levels, int fanOut) {
    // An empty heap takes 6 bytes and each level adds 2 + 10 * fanOut + 4. For 12 levels of 3 that
    // is 6 + 12 * 36 = 438 bytes.
    Bytes heap = HeapBuilder().build(false);
    for (int level = 0; level < levels; ++level) {
        const uint32_t inner = static_cast<uint32_t>(heap.size());
        HeapBuilder outer;
        for (int i = 0; i < fanOut; ++i) {
            outer.raw(0x2000, inner, 0);
        }
        const Bytes bytes = outer.build(false);
        Bytes combined = heap;
        const uint32_t directory = static_cast<uint32_t>(combined.size());
        combined.insert(combined.end(), bytes.begin(), bytes.end() - 4);
        testing::put32(combined, directory, false);
        heap = combined;
    }
    return heap;
}

// Counts heap handles opened (each asks the allocator once).
struct OpenCounter {
    // Keeps the hook that was in place so that the destructor can put it back, even when an
    // assertion leaves the test early.
    OpenCounter() { previous = setAllocationHook(&count); }
    ~OpenCounter() { setAllocationHook(previous); }
    static bool count(size_t size) {
        // Views are recognised by their size alone. Returning true lets the allocation go ahead.
        opens += size == sizeof(HeapView) ? 1 : 0;
        return true;
    }
    // Static because the hook is a plain function without an object; a new counter therefore does
    // not start at zero by itself.
    static inline long opens = 0;
    AllocationHook previous;
};

TEST(PropertyReaderTest, SharedSubHeapsCostNoMoreThanTheirBytes) {
    struct Case {
        int levels, fanOut;
    };
    const Case cases[] = {
        {3, 2},
        // 797,160 heap opens per search if every path were walked, in 438 bytes.
        {12, 3},
        // 64^15 paths in ten kilobytes.
        {kMaxHeapDepth - 1, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.levels << " levels of " << c.fanOut);
        HeapBuilder properties;
        // The tag is of a sub-heap type, so these bytes are searched as a heap. They come before
        // the sample records, so each field's search has to get through the nest first.
        properties.bytes(0x2005, sharedNest(c.levels, c.fanOut));
        for (const PropertyField& field : kPropertyFields) {
            testing::addSampleRecord(properties, field);
        }
        const Bytes heap = properties.build(false);
        OpenCounter counter;
        // The count must cover this read alone. The limit below divides the heap's size by 10, the
        // bytes of one entry, because a search that enters each entry at most once cannot open
        // more views than the heap has room for entries.
        OpenCounter::opens = 0;
        const Parsed parsed = parse(heap, false);
        // A shared sub-heap as such is no fault.
        EXPECT_EQ(parsed.result, RESULT_OK);
        expectSameBytes(parsed.properties, testing::expectedSampleProperties());
        // Every record's search may walk the nest once; none may walk more than the heap holds.
        EXPECT_LE(OpenCounter::opens,
                  long(std::size(kPropertyFields)) * long(heap.size() / 10 + 1));
    }
}

TEST(PropertyReaderTest, NoMemoryForTheRootViewIsReportedOnStandardOutput) {
    // The very first view cannot be allocated. The caller gets the same code as for a malformed
    // heap, so only the printed lines tell the two apart.
    testing::FailAllocationsAfter failing(0);
    ::testing::internal::CaptureStdout();
    const Parsed parsed = parse(testing::sampleProperties());
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(parsed.result, RESULT_BAD_FORMAT);
    EXPECT_EQ(output,
              "::kvrPsPropsProlog:quarlibAllocMemory () failed.\n"
              "kvrPsReadOpenImagePropsFromMemory:kvrPsPropsProlog () failed. "
              "[QUARLIB_STG_E_INSUFFICIENTMEMORY]\n");
}

TEST(PropertyReaderTest, NoMemoryForASubHeapViewSkipsThatSubHeap) {
    HeapBuilder heap = HeapBuilder().subHeap(0x2000, HeapBuilder().words16(kTagColourSpace, {4}));
    heap.words16(kTagColourSpace, {9});
    const Bytes bytes = heap.build(false);
    HeapView* view = nullptr;
    // The root view is opened before allocations start to fail, so that only the sub-heap's view
    // is affected.
    ASSERT_EQ(openHeap(bytes.data(), false, static_cast<uint32_t>(bytes.size()), &view), RESULT_OK);
    uint16_t value = 0;
    {
        testing::FailAllocationsAfter failing(0);
        ::testing::internal::CaptureStdout();
        // The sub-heap comes first and would have given 4. Its failure is printed but does not end
        // the search, which goes on to the top-level 9.
        EXPECT_EQ(findProperty(view, kTagColourSpace, &value, 2), RESULT_OK);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "::kvrPsPropsProlog:quarlibAllocMemory () failed.\n");
    }
    EXPECT_EQ(value, 9);  // the later top-level record
    {
        testing::FailAllocationsAfter failing(0);
        ::testing::internal::CaptureStdout();
        // No other entry matches this time, so the result is the failed view and not
        // PROPS_NOT_FOUND: the record might lie in the part that was skipped.
        EXPECT_EQ(findProperty(view, kTagGainScale, &value, 2), PROPS_BAD_VIEW);
        ::testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(closeHeap(view), RESULT_OK);
}

TEST(PropertyReaderTest, InvalidViewsAreRefused) {
    uint16_t value = 0;
    EXPECT_EQ(findProperty(nullptr, kTagColourSpace, &value, 2), PROPS_BAD_VIEW);
    EXPECT_EQ(closeHeap(nullptr), PROPS_BAD_VIEW);
    // Has the right type tag but a wrong size; the next one has the right size but a wrong tag.
    // Both must be refused before anything is freed, since they live on the stack.
    HeapView fake{kHeapViewTypeTag, 24, 0, nullptr, 0};
    EXPECT_EQ(findProperty(&fake, kTagColourSpace, &value, 2), PROPS_BAD_VIEW);
    EXPECT_EQ(closeHeap(&fake), PROPS_BAD_VIEW);
    fake = HeapView{0xBAB0ACBA, kHeapViewSize, 0, nullptr, 0};
    EXPECT_EQ(closeHeap(&fake), PROPS_BAD_VIEW);
    EXPECT_EQ(openHeap(nullptr, false, 0, nullptr), PROPS_BAD_VIEW);
}

}  // namespace
}  // namespace rawmill
