/*
 * Assembles a RAW container in memory and saves byte vectors to disk. buildContainer gets the low
 * bits and coded data from encodeSensorData, writes the picture's own table set and start values
 * into a copy of the properties, and lays out header, low bits, gap and coded data. buildHeap then
 * turns nested records into bytes, calling itself for sub-heaps, and the result is appended last.
 * The header can be completed only after that layout, because it stores where the root heap
 * begins.
 */
#include "rawwriter/raw_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace rawwriter {

namespace {

// The top two bits of a tag say where its contents lie, and the bits of kTypeMask say what they
// are. Tag 0x1835 has storage 0 and type 0x1800, so it lies in the heap as 32-bit values.
constexpr uint16_t kStorageMask = 0xC000;
constexpr uint16_t kStorageInEntry = 0x4000;
constexpr uint16_t kTypeMask = 0x3800;
constexpr uint16_t kType16 = 0x1000;
constexpr uint16_t kType32 = 0x1800;
constexpr size_t kHeaderLength = 26;
// Its type bits are 0x0800, neither 16- nor 32-bit, so fileOrder leaves the text bytes as they
// are.
constexpr uint16_t kNoteTag = 0x0805;  // a text record the development never asks for

// Appends to a vector it does not own, which must outlive the sink. buildHeap relies on this: it
// reads heap.size() between writes to learn the next offset.
class ByteSink {
  public:
    ByteSink(std::vector<uint8_t>& out, ByteOrder order) : out_(out), order_(order) {}

    void u16(uint16_t v) {
        if (order_ == ByteOrder::Big) {
            out_.push_back(static_cast<uint8_t>(v >> 8));
            out_.push_back(static_cast<uint8_t>(v));
        } else {
            out_.push_back(static_cast<uint8_t>(v));
            out_.push_back(static_cast<uint8_t>(v >> 8));
        }
    }

    void u32(uint32_t v) {
        if (order_ == ByteOrder::Big) {
            u16(static_cast<uint16_t>(v >> 16));
            u16(static_cast<uint16_t>(v));
        } else {
            u16(static_cast<uint16_t>(v));
            u16(static_cast<uint16_t>(v >> 16));
        }
    }

    void bytes(const std::vector<uint8_t>& data) {
        out_.insert(out_.end(), data.begin(), data.end());
    }

  private:
    std::vector<uint8_t>& out_;
    ByteOrder order_;
};

// A leaf record's bytes in the file's order: 16- and 32-bit records are turned value by value.
std::vector<uint8_t> fileOrder(uint16_t tag, const std::vector<uint8_t>& data, ByteOrder order) {
    std::vector<uint8_t> out = data;
    if (order == ByteOrder::Little) {
        return out;
    }
    size_t width = 0;
    if ((tag & kTypeMask) == kType16) {
        width = 2;
    } else if ((tag & kTypeMask) == kType32) {
        width = 4;
    }
    if (width != 0) {
        // Only whole values are turned. With width 4 and 7 bytes, the first four are reversed and
        // the last three stay as they are.
        for (size_t i = 0; i + width <= out.size(); i += width) {
            std::reverse(out.begin() + static_cast<ptrdiff_t>(i),
                         out.begin() + static_cast<ptrdiff_t>(i + width));
        }
    }
    return out;
}

uint32_t checked32(size_t value) {
    if (value > UINT32_MAX) {
        throw std::length_error("container larger than 4 GiB");
    }
    return static_cast<uint32_t>(value);
}

bool contains(const std::vector<uint16_t>& tags, uint16_t tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

}  // namespace

std::vector<uint8_t> buildHeap(const std::vector<HeapRecord>& records, ByteOrder order,
                               HeapLayout* layout) {
    if (records.size() > UINT16_MAX) {
        throw std::length_error("too many records for one heap");
    }
    std::vector<uint8_t> heap;
    ByteSink sink(heap, order);
    // The directory follows the data, so each entry is remembered here until all offsets are
    // known.
    struct Entry {
        uint16_t tag;
        uint32_t length;
        uint32_t offset;
        std::vector<uint8_t> inEntry;  // 8 bytes in file order, or empty
    };
    std::vector<Entry> entries;
    HeapLayout local;
    for (const HeapRecord& record : records) {
        Entry entry{record.tag, 0, 0, {}};
        if (isSubHeapTag(record.tag)) {
            // The sub-heap is built in its own vector, so its offsets count from its own first
            // byte and stay valid wherever it is placed. Its bytes are already in the file's order
            // and must not pass through fileOrder.
            const std::vector<uint8_t> sub = buildHeap(record.children, order);
            entry.offset = checked32(heap.size());
            entry.length = checked32(sub.size());
            sink.bytes(sub);
        } else if ((record.tag & kStorageMask) == kStorageInEntry) {
            std::vector<uint8_t> eight = record.data;
            // Shorter contents are padded with zeros and longer ones cut, because the entry has
            // room for exactly 8 bytes. The padding comes before the turn, so a short value is
            // reversed at its full width.
            eight.resize(8, 0);
            entry.inEntry = fileOrder(record.tag, eight, order);
        } else {
            entry.offset = checked32(heap.size());
            entry.length = checked32(record.data.size());
            sink.bytes(fileOrder(record.tag, record.data, order));
        }
        // One offset is stored per record, in input order, so callers can look a record up by its
        // index.
        local.recordOffsets.push_back(entry.offset);
        entries.push_back(std::move(entry));
    }
    // A heap with one 5-byte record has its directory at 5, then 2 bytes of count, 10 of entry and
    // 4 of directory offset, 21 bytes in all.
    local.directoryOffset = checked32(heap.size());
    sink.u16(static_cast<uint16_t>(entries.size()));
    for (const Entry& entry : entries) {
        sink.u16(entry.tag);
        // A non-empty inEntry marks an in-entry record. Both branches write 8 bytes, which keeps
        // entries at 10 bytes with the tag.
        if (!entry.inEntry.empty()) {
            sink.bytes(entry.inEntry);
        } else {
            sink.u32(entry.length);
            sink.u32(entry.offset);
        }
    }
    sink.u32(local.directoryOffset);
    if (layout != nullptr) {
        *layout = std::move(local);
    }
    return heap;
}

std::vector<HeapRecord> propertyRecords(const rawmill::PictureProperties& properties,
                                        const std::vector<uint16_t>& omit) {
    std::vector<HeapRecord> records;
    const uint8_t* bytes = properties.bytes();
    // The field table fixes both the record order and the slice of the property bytes that each
    // record copies.
    for (const rawmill::PropertyField& field : rawmill::kPropertyFields) {
        if (contains(omit, field.tag)) {
            continue;
        }
        records.push_back(
            {field.tag,
             std::vector<uint8_t>(bytes + field.offset, bytes + field.offset + field.size),
             {}});
    }
    return records;
}

std::vector<uint8_t> buildContainer(const Mosaic& mosaic,
                                    const rawmill::PictureProperties& properties,
                                    const ContainerOptions& options, ContainerLayout* layout) {
    const EncodedSensorData sensor = encodeSensorData(mosaic, options.encode);

    // The caller's properties stay untouched. The copy must name the table set that
    // encodeSensorData used, or the record would not describe the coded data.
    rawmill::PictureProperties props = properties;
    props.decoderTable[rawmill::PictureProperties::kTableSetValue] = options.encode.tableSet;
    props.decoderTable[rawmill::PictureProperties::kStartValue1] = options.startValue1;
    props.decoderTable[rawmill::PictureProperties::kStartValue2] = options.startValue2;

    std::vector<HeapRecord> nested;
    std::vector<HeapRecord> top;
    for (HeapRecord& record : propertyRecords(props, options.omitTags)) {
        (contains(options.nestedTags, record.tag) ? nested : top).push_back(std::move(record));
    }
    if (!nested.empty()) {
        // Records keep their relative order within both groups. The tag must satisfy isSubHeapTag,
        // since buildHeap writes children only for such tags.
        top.insert(top.begin(), HeapRecord{options.subHeapTag, {}, std::move(nested)});
    }

    // The sum is taken in 64 bits, so start values 0xFFFFFFFF and 1 give 2^32 and are refused
    // below instead of wrapping to 0.
    const uint64_t gap = options.gapLength >= 0
                             ? uint64_t(options.gapLength)
                             : uint64_t{options.startValue1} + options.startValue2;
    if (gap > (uint64_t{1} << 30)) {
        throw std::length_error("coded-data start too far for a test container");
    }

    // One allocation for everything before the heap. This also keeps GCC's -Warray-bounds from
    // tracing the inserts below back to a 26-byte buffer it wrongly thinks they overrun.
    std::vector<uint8_t> file;
    file.reserve(kHeaderLength + sensor.lowBits.size() + gap + sensor.coded.size() + 1);
    file.resize(kHeaderLength, 0);
    file[0] = file[1] = options.order == ByteOrder::Big ? 'M' : 'I';
    ContainerLayout local;
    local.lowBitsOffset = kHeaderLength;
    file.insert(file.end(), sensor.lowBits.begin(), sensor.lowBits.end());
    local.codedOffset = checked32(file.size());
    file.insert(file.end(), gap, options.gapFill);
    file.insert(file.end(), sensor.coded.begin(), sensor.coded.end());
    if (sensor.coded.empty()) {
        file.push_back(0);  // the decoder loads the byte at its start even when no block follows
    }
    local.codedLength = checked32(file.size() - local.codedOffset);
    local.heapOffset = checked32(file.size());

    // The note takes 10 bytes, so the image-properties heap starts at offset 10 of the root heap.
    // Its position in this list must match the index used for propertiesOffset below.
    const std::vector<HeapRecord> root = {
        {kNoteTag, {'r', 'a', 'w', 'w', 'r', 'i', 't', 'e', 'r', 0}, {}},
        {rawmill::kTagImageProperties, {}, std::move(top)},
    };
    HeapLayout rootLayout;
    const std::vector<uint8_t> rootHeap = buildHeap(root, options.order, &rootLayout);
    local.propertiesOffset = local.heapOffset + rootLayout.recordOffsets[1];
    file.insert(file.end(), rootHeap.begin(), rootHeap.end());

    // The heap offset goes into bytes 2 to 5, right after the byte-order mark, in the file's
    // order.
    std::vector<uint8_t> length;
    ByteSink(length, options.order).u32(local.heapOffset);
    std::memcpy(file.data() + 2, length.data(), 4);
    // Called only for its exception. It runs before the layout is handed out, so an oversized file
    // leaves the caller's layout unchanged.
    checked32(file.size());
    if (layout != nullptr) {
        *layout = local;
    }
    return file;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // A failed open leaves the stream in a failed state, so the write does nothing and the result
    // is false. The explicit flush lets errors in buffered output count too.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace rawwriter
