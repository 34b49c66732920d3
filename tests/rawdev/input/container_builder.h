/*
 * Turns a tree of tagged records into the bytes of a container and supplies sample records
 * together with the struct a reader should produce from them. A HeapBuilder collects entries
 * through chained calls and encodes nothing until build runs, so one builder can give both byte
 * orders. addSampleRecord and expectedSampleProperties walk the same field table and use the same
 * value formulas, one writing file bytes and the other host memory. A change to a formula or a tag
 * case on one side has to be made on the other.
 */
#pragma once

// Builds small RAW containers byte by byte for the reader tests.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "input/picture_properties.h"
#include "rawmill/rawmill.h"

namespace rawmill::testing {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& out, uint16_t value, bool bigEndian) {
    if (bigEndian) {
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
    } else {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }
}

// The halves swap along with the bytes inside them: 0x01020304 becomes 01 02 03 04 in big-endian
// order and 04 03 02 01 in little-endian order.
inline void put32(Bytes& out, uint32_t value, bool bigEndian) {
    if (bigEndian) {
        put16(out, static_cast<uint16_t>(value >> 16), true);
        put16(out, static_cast<uint16_t>(value), true);
    } else {
        put16(out, static_cast<uint16_t>(value), false);
        put16(out, static_cast<uint16_t>(value >> 16), false);
    }
}

// A heap: records laid out one after another, then the directory, then its offset.
class HeapBuilder {
  public:
    HeapBuilder& bytes(uint16_t tag, Bytes data) {
        entries_.push_back({tag, std::move(data)});
        return *this;
    }
    HeapBuilder& words16(uint16_t tag, std::vector<uint16_t> values) {
        entries_.push_back({tag, std::move(values)});
        return *this;
    }
    HeapBuilder& words32(uint16_t tag, std::vector<uint32_t> values) {
        entries_.push_back({tag, std::move(values)});
        return *this;
    }
    // Storage 0x4000: the two 32-bit values are the entry's length and offset fields.
    HeapBuilder& inEntry(uint16_t tag, uint32_t first, uint32_t second) {
        entries_.push_back({tag, Raw{first, second}});
        return *this;
    }
    // An entry with whatever length and offset, pointing at nothing in particular.
    HeapBuilder& raw(uint16_t tag, uint32_t length, uint32_t offset) {
        return inEntry(tag, length, offset);
    }
    // Stores a copy of the heap, so changing the argument afterwards does not alter this builder.
    // The shared pointer is needed because a variant cannot hold a HeapBuilder by value inside
    // HeapBuilder itself.
    HeapBuilder& subHeap(uint16_t tag, const HeapBuilder& heap) {
        entries_.push_back({tag, std::make_shared<HeapBuilder>(heap)});
        return *this;
    }
    // Bytes placed before the first record, so offsets 0.. are not all records.
    HeapBuilder& padding(size_t count) {
        padding_ = count;
        return *this;
    }

    // Offsets count from the start of this heap, padding included. One record of three 16-bit
    // values without padding takes bytes 0 to 5, the directory starts at 6 with a 2-byte count and
    // one 10-byte entry, and the closing offset at 18 holds 6, which makes 22 bytes.
    Bytes build(bool bigEndian) const {
        Bytes out(padding_, 0xEE);
        // Length and offset for each entry, in the order of entries_. Every branch below must add
        // exactly one pair, or the directory loop would match tags with the wrong places.
        std::vector<std::pair<uint32_t, uint32_t>> places;
        for (const Entry& entry : entries_) {
            const uint32_t start = static_cast<uint32_t>(out.size());
            if (const auto* data = std::get_if<Bytes>(&entry.payload)) {
                out.insert(out.end(), data->begin(), data->end());
            } else if (const auto* values = std::get_if<std::vector<uint16_t>>(&entry.payload)) {
                for (uint16_t v : *values) {
                    put16(out, v, bigEndian);
                }
            } else if (const auto* values = std::get_if<std::vector<uint32_t>>(&entry.payload)) {
                for (uint32_t v : *values) {
                    put32(out, v, bigEndian);
                }
            } else if (const auto* heap =
                           std::get_if<std::shared_ptr<HeapBuilder>>(&entry.payload)) {
                // The nested heap is encoded on its own, so its offsets stay relative to its own
                // first byte wherever it lands in the parent.
                const Bytes inner = (*heap)->build(bigEndian);
                out.insert(out.end(), inner.begin(), inner.end());
            } else {
                const Raw raw = std::get<Raw>(entry.payload);
                places.emplace_back(raw.length, raw.offset);
                // Nothing was appended for this entry, so the start-based place below must not be
                // added as well.
                continue;
            }
            places.emplace_back(static_cast<uint32_t>(out.size()) - start, start);
        }
        const uint32_t directory = static_cast<uint32_t>(out.size());
        put16(out, static_cast<uint16_t>(entries_.size()), bigEndian);
        for (size_t i = 0; i < entries_.size(); ++i) {
            put16(out, entries_[i].tag, bigEndian);
            put32(out, places[i].first, bigEndian);
            put32(out, places[i].second, bigEndian);
        }
        put32(out, directory, bigEndian);
        return out;
    }

  private:
    struct Raw {
        uint32_t length;
        uint32_t offset;
    };
    using Payload = std::variant<Bytes, std::vector<uint16_t>, std::vector<uint32_t>, Raw,
                                 std::shared_ptr<HeapBuilder>>;
    struct Entry {
        uint16_t tag;
        Payload payload;
    };
    std::vector<Entry> entries_;
    size_t padding_ = 0;
};

// A whole container: byte-order mark, header length, header padding, then the root heap.
inline Bytes buildContainer(const HeapBuilder& root, bool bigEndian, uint32_t headerLength = 26) {
    Bytes out;
    out.push_back(bigEndian ? 'M' : 'I');
    out.push_back(bigEndian ? 'M' : 'I');
    put32(out, headerLength, bigEndian);
    // The stored length is kept as given, but the heap begins at byte 26 at the earliest. A length
    // of 10 therefore yields a header that disagrees with the layout, while 40 moves the heap to
    // byte 40.
    out.resize(headerLength < 26 ? 26 : headerLength, 0);
    const Bytes heap = root.build(bigEndian);
    out.insert(out.end(), heap.begin(), heap.end());
    return out;
}

// A root heap holding only the image-properties heap.
inline HeapBuilder rootWith(const HeapBuilder& properties) {
    // The padding puts the properties heap at offset 8, so a reader that ignores the entry's
    // offset gets the wrong bytes.
    return HeapBuilder().padding(8).subHeap(kTagImageProperties, properties);
}

// Distinct values per record and position, so swapped bytes or shifted fields show.
inline uint16_t sampleWord(uint16_t tag, size_t i) {
    // Truncated to 16 bits: tag 0x1031 gives 0x0823 at position 0 and 0x0924 at position 1.
    return static_cast<uint16_t>(tag * 31u + i * 0x0101u + 0x1234u);
}
inline uint32_t sampleLong(uint16_t tag, size_t i) {
    return 0x01020304u * static_cast<uint32_t>(i + 1) + tag;
}

// Adds the record for `field` filled with sample values.
inline void addSampleRecord(HeapBuilder& heap, const PropertyField& field) {
    // These tag bits choose the element width: 0x1000 for 16-bit values, 0x1800 for 32-bit values,
    // and bytes for the rest. Tag 0x1031 masks to 0x1000.
    switch (field.tag & 0x3800) {
        case 0x1000: {
            std::vector<uint16_t> values(field.size / 2);
            for (size_t i = 0; i < values.size(); ++i) {
                values[i] = sampleWord(field.tag, i);
            }
            heap.words16(field.tag, values);
            break;
        }
        case 0x1800: {
            // An in-entry field has room for two 32-bit values only, which matches the size / 4
            // values of expectedSampleProperties when the field is 8 bytes long.
            if ((field.tag & 0xC000) == 0x4000) {
                heap.inEntry(field.tag, sampleLong(field.tag, 0), sampleLong(field.tag, 1));
                break;
            }
            std::vector<uint32_t> values(field.size / 4);
            for (size_t i = 0; i < values.size(); ++i) {
                values[i] = sampleLong(field.tag, i);
            }
            heap.words32(field.tag, values);
            break;
        }
        default: {
            Bytes data(field.size);
            for (size_t i = 0; i < data.size(); ++i) {
                data[i] = static_cast<uint8_t>(field.tag + i * 7);
            }
            heap.bytes(field.tag, data);
            break;
        }
    }
}

// The record PictureProperties should hold when every field came from addSampleRecord.
inline PictureProperties expectedSampleProperties() {
    PictureProperties expected{};
    uint8_t* out = expected.bytes();
    for (const PropertyField& field : kPropertyFields) {
        uint8_t* at = out + field.offset;
        switch (field.tag & 0x3800) {
            case 0x1000:
                for (size_t i = 0; i < field.size / 2u; ++i) {
                    const uint16_t v = sampleWord(field.tag, i);
                    // Copied in host order, because the reader has to deliver native values from
                    // either file order. memcpy also avoids relying on the alignment of a byte
                    // offset.
                    std::memcpy(at + 2 * i, &v, 2);
                }
                break;
            case 0x1800:
                for (size_t i = 0; i < field.size / 4u; ++i) {
                    const uint32_t v = sampleLong(field.tag, i);
                    std::memcpy(at + 4 * i, &v, 4);
                }
                break;
            default:
                for (size_t i = 0; i < field.size; ++i) {
                    at[i] = static_cast<uint8_t>(field.tag + i * 7);
                }
                break;
        }
    }
    return expected;
}

// An image-properties heap with every record, optional ones included unless told otherwise.
inline HeapBuilder sampleProperties(bool withOptional = true, uint16_t without = 0) {
    HeapBuilder heap;
    for (const PropertyField& field : kPropertyFields) {
        // The tag in `without` is left out even when its field is required, which gives a heap
        // with one chosen record missing.
        if (field.tag == without || (!field.required && !withOptional)) {
            continue;
        }
        addSampleRecord(heap, field);
    }
    return heap;
}

}  // namespace rawmill::testing
