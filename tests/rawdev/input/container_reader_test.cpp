/*
 * Checks readContainerHeader against generated containers: good ones in both byte orders,
 * malformed ones, failing streams, refused allocations and random damage. FakeSource serves the
 * bytes through the stream callbacks and can start failing at a chosen call. Most header checks go
 * through readHeader, which also compares the live block count around the call, so leaks show up
 * beside wrong result codes. A successful read hands the test a HeapCopy that it must give to
 * releaseHeapCopy. The damage test carries on into readPictureProperties with that copy.
 */
#include "input/container_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "buffers/block_allocator.h"
#include "container_builder.h"
#include "input/property_reader.h"
#include "rawdev/buffers/allocation_failure.h"

namespace rawmill {
namespace {

using testing::Bytes;
using testing::HeapBuilder;

// A caller's source over bytes that can fail its n-th stream call with a code of its own.
struct FakeSource {
    Bytes bytes;
    uint32_t position = 0;
    int callsBeforeFailure = -1;  // negative: never fail
    int32_t failureCode = 0x7001;
    int calls = 0;
    StreamInterface stream{};

    explicit FakeSource(Bytes data) : bytes(std::move(data)) {
        // The stream points back at this object, so a copied or moved FakeSource would still serve
        // the original. Keep it in place while the stream is in use.
        stream.context = this;
        stream.read = &FakeSource::read;
        stream.seek = &FakeSource::seek;
        stream.tell = &FakeSource::tell;
    }

    static FakeSource& of(void* context) { return *static_cast<FakeSource*>(context); }

    bool fails(int32_t* result) {
        // Calls are counted only when callsBeforeFailure is not negative, because the first test
        // short-circuits. With a value of 2, calls 0 and 1 succeed, and the third and all later
        // ones fail.
        if (callsBeforeFailure >= 0 && calls++ >= callsBeforeFailure) {
            *result = failureCode;
            return true;
        }
        *result = RESULT_OK;
        return false;
    }
    static void read(void* context, void* buffer, uint32_t* count, int32_t* result) {
        FakeSource& s = of(context);
        if (s.fails(result)) {
            *count = 0;
            return;
        }
        // Relies on position never exceeding the size, since the unsigned difference would
        // otherwise wrap to a huge count. A read at the end succeeds with fewer bytes than asked
        // for, possibly 0.
        const uint32_t n = std::min<uint32_t>(*count, s.bytes.size() - s.position);
        std::copy_n(s.bytes.begin() + s.position, n, static_cast<uint8_t*>(buffer));
        s.position += n;
        *count = n;
    }
    static uint32_t seek(void* context, uint32_t origin, int32_t offset, int32_t* result) {
        FakeSource& s = of(context);
        if (s.fails(result)) {
            return 0;
        }
        // Computed in 64 bits so that a negative offset or a large sum cannot wrap before the
        // clamp. An origin other than the two below counts from the start.
        int64_t target = offset;
        if (origin == SEEK_CURRENT) {
            target += s.position;
        } else if (origin == SEEK_FROM_END) {
            target += static_cast<int64_t>(s.bytes.size());
        }
        // The clamp keeps position within the data, as read requires; seeking past the end stops
        // at the end and reports no error.
        s.position = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, s.bytes.size()));
        return s.position;
    }
    static uint32_t tell(void* context, int32_t* result) {
        FakeSource& s = of(context);
        return s.fails(result) ? 0 : s.position;
    }
};

struct ReadOutcome {
    int32_t result;
    HeapCopy copy;
};

ReadOutcome readHeader(const Bytes& container) {
    FakeSource source(container);
    ReadOutcome outcome{0, HeapCopy{}};
    const size_t before = liveBlockCount();
    outcome.result = readContainerHeader(&source.stream, &outcome.copy);
    // Only the heap copy may outlive the call.
    EXPECT_EQ(liveBlockCount(), before + (outcome.copy.data != nullptr ? 1 : 0));
    if (outcome.result != RESULT_OK) {
        EXPECT_EQ(outcome.copy.data, nullptr);
    }
    return outcome;
}

HeapBuilder smallProperties() {
    return HeapBuilder().words16(0x1031, {1, 2, 3});
}

TEST(ContainerReaderTest, CopiesTheImagePropertiesHeapInEitherOrder) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        for (uint32_t headerLength : {26u, 40u}) {
            // Built separately, yet equal to the embedded bytes, because a sub-heap is encoded
            // with offsets of its own.
            const Bytes properties = smallProperties().build(bigEndian);
            const Bytes container = testing::buildContainer(testing::rootWith(smallProperties()),
                                                            bigEndian, headerLength);
            ReadOutcome outcome = readHeader(container);
            ASSERT_EQ(outcome.result, RESULT_OK);
            EXPECT_EQ(outcome.copy.bigEndian, bigEndian ? 1 : 0);
            EXPECT_EQ(outcome.copy.offset, 8u);  // after the root heap's padding
            ASSERT_EQ(outcome.copy.length, properties.size());
            EXPECT_TRUE(std::equal(properties.begin(), properties.end(), outcome.copy.data));
            releaseHeapCopy(&outcome.copy);
            EXPECT_EQ(outcome.copy.data, nullptr);
        }
    }
}

// The second heap holds one value instead of three, 18 bytes against 22, so the length alone tells
// which entry was taken. Without padding the first one sits at offset 0.
TEST(ContainerReaderTest, FirstImagePropertiesEntryWins) {
    const HeapBuilder second = HeapBuilder().words16(0x1031, {9});
    const HeapBuilder root = HeapBuilder()
                                 .subHeap(kTagImageProperties, smallProperties())
                                 .subHeap(kTagImageProperties, second);
    ReadOutcome outcome = readHeader(testing::buildContainer(root, false));
    ASSERT_EQ(outcome.result, RESULT_OK);
    EXPECT_EQ(outcome.copy.offset, 0u);
    EXPECT_EQ(outcome.copy.length, smallProperties().build(false).size());
    releaseHeapCopy(&outcome.copy);
}

// Overwrites 4 bytes of a little-endian container.
Bytes with32(Bytes bytes, size_t at, uint32_t value) {
    Bytes encoded;
    testing::put32(encoded, value, false);
    std::copy(encoded.begin(), encoded.end(), bytes.begin() + at);
    return bytes;
}

TEST(ContainerReaderTest, MalformedContainersAreRefused) {
    const Bytes good = testing::buildContainer(testing::rootWith(smallProperties()), false);
    const size_t size = good.size();
    const uint32_t heapLength = static_cast<uint32_t>(size - 26);
    // The heap is 46 bytes: 8 of padding, 22 of properties, a 12-byte directory at 30 and the
    // 4-byte closing offset. In that directory the tag is at +2, the length at +4 and the offset
    // at +8.
    const uint32_t directory = heapLength - 4 - 12;  // one entry before the closing offset
    Bytes headerOnly(good.begin(), good.begin() + 26);
    Bytes badMark = good;
    badMark[1] = 'M';
    Bytes noProperties = good;
    noProperties[26 + directory + 2] = 0x0B;  // tag 0x300A becomes 0x300B
    Bytes emptyHeap = testing::buildContainer(HeapBuilder(), false);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each case breaks one rule, several of them by the smallest step. A directory moved from 30
    // to 31 reads its count as 0x0A00, so 2560 entries cannot fit. An entry offset of 0xFFFFFFF0
    // plus the length 22 wraps to 6 in 32 bits, which a plain sum check would accept.
    const Case cases[] = {
        {"empty file", {}},
        {"25 bytes", Bytes(good.begin(), good.begin() + 25)},
        {"exactly the header", headerOnly},
        {"unknown byte-order mark", badMark},
        {"header length below 26", with32(good, 2, 25)},
        {"header length beyond the file", with32(good, 2, static_cast<uint32_t>(size) + 1)},
        {"heap of 5 bytes", with32(good, 2, static_cast<uint32_t>(size) - 5)},
        {"directory offset beyond heap - 6", with32(good, size - 4, heapLength - 5)},
        {"directory offset wraps", with32(good, size - 4, 0xFFFFFFFF)},
        {"directory runs into the closing offset", with32(good, size - 4, directory + 1)},
        {"no image-properties entry", noProperties},
        {"no entries at all", emptyHeap},
        {"entry length beyond the heap", with32(good, 26 + directory + 4, heapLength)},
        {"entry offset beyond the heap", with32(good, 26 + directory + 8, heapLength)},
        {"entry offset + length wraps", with32(good, 26 + directory + 8, 0xFFFFFFF0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readHeader(c.bytes).result, RESULT_BAD_FORMAT);
    }
}

TEST(ContainerReaderTest, RootDirectoryLimitIs3276Entries) {
    for (int count : {3276, 3277}) {
        HeapBuilder root;
        // The wanted entry comes first, so the larger directory must be refused for its count and
        // not for a missing entry.
        root.subHeap(kTagImageProperties, smallProperties());
        // Unused entries may point anywhere.
        for (int i = 1; i < count; ++i) {
            root.raw(0x0001, 0xFFFFFFFF, 0xFFFFFFF0);
        }
        ReadOutcome outcome = readHeader(testing::buildContainer(root, true));
        EXPECT_EQ(outcome.result, count == 3276 ? RESULT_OK : RESULT_DIRECTORY_TOO_LARGE) << count;
        // In the refused case this releases a copy whose data is null, so the release has to
        // accept that.
        releaseHeapCopy(&outcome.copy);
    }
}

TEST(ContainerReaderTest, StreamFailuresPassThroughUnchanged) {
    const Bytes good = testing::buildContainer(testing::rootWith(smallProperties()), false);
    // Count the stream calls of a good read, then fail each one in turn.
    FakeSource counting(good);
    // High enough never to be reached, but not negative, because a negative value would leave the
    // call counter at 0.
    counting.callsBeforeFailure = 1 << 30;
    HeapCopy copy{};
    ASSERT_EQ(readContainerHeader(&counting.stream, &copy), RESULT_OK);
    releaseHeapCopy(&copy);
    ASSERT_GT(counting.calls, 5);
    for (int call = 0; call < counting.calls; ++call) {
        FakeSource source(good);
        source.callsBeforeFailure = call;
        // A different code for each call shows that the result comes from the very call that
        // failed and was not replaced by a later one or by a general error.
        source.failureCode = 0x5000 + call;
        HeapCopy failed{};
        const size_t before = liveBlockCount();
        EXPECT_EQ(readContainerHeader(&source.stream, &failed), 0x5000 + call) << call;
        EXPECT_EQ(failed.data, nullptr);
        EXPECT_EQ(liveBlockCount(), before);
    }
}

TEST(ContainerReaderTest, HeaderIsReadFromTheStartWhateverTheSourcePosition) {
    // The size is measured from wherever the caller left the source.
    const Bytes good = testing::buildContainer(testing::rootWith(smallProperties()), false);
    FakeSource source(good);
    // Within the data, as read requires, but past the byte-order mark, so a reader that did not
    // seek back would take the wrong bytes for the header.
    source.position = 11;
    HeapCopy copy{};
    EXPECT_EQ(readContainerHeader(&source.stream, &copy), RESULT_OK);
    releaseHeapCopy(&copy);
}

TEST(ContainerReaderTest, NoMemoryForDirectoryOrCopy) {
    const Bytes good = testing::buildContainer(testing::rootWith(smallProperties()), false);
    // Lets through no allocation and then one, so each of the two requests fails in turn. In the
    // second round readHeader's block count also shows that the first block was given back.
    for (int allowed = 0; allowed < 2; ++allowed) {
        testing::FailAllocationsAfter failing(allowed);
        ReadOutcome outcome = readHeader(good);
        EXPECT_EQ(outcome.result, RESULT_READER_NO_MEMORY) << allowed;
    }
}

TEST(ContainerReaderTest, MissingSourceOrFunctionsAreRefused) {
    HeapCopy copy{};
    EXPECT_EQ(readContainerHeader(nullptr, &copy), RESULT_MISSING);
    // Zero bytes carry no valid byte-order mark, so RESULT_MISSING here means that the absent
    // function was noticed before the content was judged.
    FakeSource source(Bytes(64, 0));
    source.stream.seek = nullptr;
    EXPECT_EQ(readContainerHeader(&source.stream, &copy), RESULT_MISSING);
}

TEST(ContainerReaderTest, DamagedContainersGiveAFormatCodeOrAPicture) {
    // Seeded byte damage to a complete container, nested sub-heaps included; run under the
    // sanitizers this also proves that no read leaves its buffer.
    HeapBuilder properties = testing::sampleProperties(false);
    properties.subHeap(0x2001, HeapBuilder().words16(kTagColourSpace, {2}));
    for (bool bigEndian : {false, true}) {
        const Bytes good = testing::buildContainer(testing::rootWith(properties), bigEndian);
        // Fixed seeds make every run repeat the same damage, so the trial number in a failure
        // message is enough to find it again.
        std::mt19937 random(bigEndian ? 7 : 3);
        int accepted = 0;
        for (int trial = 0; trial < 3000; ++trial) {
            Bytes bytes = good;
            const int damage = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < damage; ++i) {
                // Aim most damage at the directories and offsets at the ends of the heaps.
                const size_t at =
                    random() % 2 ? bytes.size() - 1 - random() % 64 : random() % bytes.size();
                bytes[at] = static_cast<uint8_t>(random());
            }
            // About one trial in eight is also cut short, possibly to no bytes at all. The cut
            // follows the damage because the choice of `at` above needs the full size.
            if (random() % 8 == 0) {
                bytes.resize(random() % bytes.size());
            }
            const size_t before = liveBlockCount();
            FakeSource source(bytes);
            HeapCopy copy{};
            int32_t result = readContainerHeader(&source.stream, &copy);
            if (result == RESULT_OK) {
                PictureProperties picture{};
                result = readPictureProperties(&copy, &picture);
                // Released whether or not the properties could be read, so the block count below
                // also covers anything readPictureProperties left behind.
                releaseHeapCopy(&copy);
            }
            EXPECT_EQ(liveBlockCount(), before);
            EXPECT_TRUE(result == RESULT_OK || result == RESULT_BAD_FORMAT ||
                        result == RESULT_DIRECTORY_TOO_LARGE)
                << trial << ": " << result;
            accepted += result == RESULT_OK;
        }
        // Damage outside the structure leaves a readable picture now and then.
        EXPECT_GT(accepted, 0);
    }
}

}  // namespace
}  // namespace rawmill
