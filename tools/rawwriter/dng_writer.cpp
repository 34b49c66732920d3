/*
 * Builds a single-picture DNG in memory as a little-endian TIFF: header, one directory, the values
 * too long for it, then the samples as one uncompressed 16-bit strip. Small helpers encode each
 * tag's values into an Entry. buildDng first works out the offsets from the entry sizes and then
 * writes the bytes in that same order, so both passes must agree on sizes and padding.
 */
#include "rawwriter/dng_writer.h"

#include <cstring>
#include <string>

namespace rawwriter {

namespace {

// TIFF field type codes, written to the directory as they stand.
enum FieldType : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSRational = 10
};

struct Entry {
    uint16_t tag;
    uint16_t type;
    // Number of values, not bytes: one rational counts 1 but takes 8 bytes.
    uint32_t count;
    std::vector<uint8_t> data;  // little-endian values, padded to even length when stored out
};

// Low byte first whatever the host's byte order; bits above the lowest 16 are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

Entry shorts(uint16_t tag, std::initializer_list<uint32_t> values) {
    Entry e{tag, kShort, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values) {
        put16(e.data, v);
    }
    return e;
}

Entry longs(uint16_t tag, std::initializer_list<uint32_t> values) {
    Entry e{tag, kLong, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values) {
        put32(e.data, v);
    }
    return e;
}

Entry bytes(uint16_t tag, std::initializer_list<uint8_t> values) {
    Entry e{tag, kByte, static_cast<uint32_t>(values.size()), {}};
    for (uint8_t v : values) {
        e.data.push_back(v);
    }
    return e;
}

Entry ascii(uint16_t tag, const std::string& text) {
    // The count includes the terminating zero, so "Rawmill" counts 8.
    Entry e{tag, kAscii, static_cast<uint32_t>(text.size() + 1), {}};
    e.data.assign(text.begin(), text.end());
    e.data.push_back(0);
    return e;
}

// Rationals as numerator/denominator pairs.
Entry rationals(uint16_t tag, uint16_t type, std::initializer_list<int32_t> pairs) {
    // Two numbers make one value: the 18 numbers of the colour matrix give a count of 9.
    Entry e{tag, type, static_cast<uint32_t>(pairs.size() / 2), {}};
    for (int32_t v : pairs) {
        put32(e.data, static_cast<uint32_t>(v));
    }
    return e;
}

}  // namespace

std::vector<uint8_t> buildDng(const Mosaic& mosaic, const DngLevels& levels) {
    const uint32_t stripBytes = uint32_t{mosaic.width} * mosaic.height * 2;
    constexpr uint32_t kHeaderBytes = 8;
    // Entries in ascending tag order, as readers expect; the strip offset is patched below.
    std::vector<Entry> entries = {
        longs(254, {0}),                    // NewSubFileType: the main picture
        longs(256, {mosaic.width}),         // ImageWidth
        longs(257, {mosaic.height}),        // ImageLength
        shorts(258, {16}),                  // BitsPerSample
        shorts(259, {1}),                   // Compression: none
        shorts(262, {32803}),               // PhotometricInterpretation: colour filter array
        ascii(271, "Rawmill"),              // Make
        ascii(272, "Synthetic"),            // Model
        longs(273, {0}),                    // StripOffsets
        shorts(274, {1}),                   // Orientation
        shorts(277, {1}),                   // SamplesPerPixel
        longs(278, {mosaic.height}),        // RowsPerStrip
        longs(279, {stripBytes}),           // StripByteCounts
        shorts(284, {1}),                   // PlanarConfiguration
        shorts(33421, {2, 2}),              // CFARepeatPatternDim
        bytes(33422, {0, 1, 1, 2}),         // CFAPattern: R G / G B
        bytes(50706, {1, 4, 0, 0}),         // DNGVersion
        bytes(50707, {1, 1, 0, 0}),         // DNGBackwardVersion
        ascii(50708, "Rawmill Synthetic"),  // UniqueCameraModel
        shorts(50714, {levels.black}),      // BlackLevel
        longs(50717, {levels.white}),       // WhiteLevel
        rationals(50721, kSRational,        // ColorMatrix1: identity
                  {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1}),
        rationals(50728, kRational, {1, 1, 1, 1, 1, 1}),  // AsShotNeutral
        shorts(50778, {21}),                              // CalibrationIlluminant1: D65
    };
    // Entry count, 12 bytes per entry and the next-directory offset: 24 entries give 2 + 288 + 4 =
    // 294, so the outside values start at 302.
    const uint32_t directoryBytes = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    uint32_t dataOffset = kHeaderBytes + directoryBytes;
    // Values of more than four bytes follow the directory, each at an even offset.
    std::vector<uint32_t> offsets(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].data.size() > 4) {
            offsets[i] = dataOffset;
            // Rounds up to even, so 17 bytes would take 18; this matches the zero byte appended
            // when the data is written.
            dataOffset += static_cast<uint32_t>((entries[i].data.size() + 1) & ~size_t{1});
        }
    }
    // The outside values take 8 + 10 + 18 + 72 + 24 = 132 bytes, so the strip starts at 302 + 132
    // = 434.
    const uint32_t stripOffset = dataOffset;
    for (Entry& e : entries) {
        if (e.tag == 273) {
            // Four placeholder bytes give way to four new ones, so the offsets already worked out
            // still hold.
            e.data.clear();
            put32(e.data, stripOffset);
        }
    }

    std::vector<uint8_t> out;
    out.reserve(stripOffset + stripBytes);
    // The byte order mark "II" for little-endian, followed by TIFF's fixed number 42.
    put16(out, 'I' | 'I' << 8);
    put16(out, 42);
    put32(out, kHeaderBytes);
    put16(out, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.data.size() > 4) {
            put32(out, offsets[i]);
        } else {
            // Short values sit in the offset field itself, from its first byte and zero filled:
            // the short 16 becomes 16, 0, 0, 0.
            uint8_t inline4[4] = {};
            std::memcpy(inline4, e.data.data(), e.data.size());
            out.insert(out.end(), inline4, inline4 + 4);
        }
    }
    put32(out, 0);  // no further directory
    // Needs the same order and size test as the offset pass, or the directory would point at the
    // wrong values.
    for (const Entry& e : entries) {
        if (e.data.size() > 4) {
            out.insert(out.end(), e.data.begin(), e.data.end());
            if (e.data.size() % 2 != 0) {
                out.push_back(0);
            }
        }
    }
    // The mosaic must hold width * height samples for the strip to match StripByteCounts.
    for (uint16_t sample : mosaic.samples) {
        put16(out, sample);
    }
    return out;
}

}  // namespace rawwriter
