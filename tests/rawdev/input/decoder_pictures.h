#pragma once

// Pictures for the decoder tests: files from the RAW writer or hand-made bit streams, and a
// decoding run that records what the plane and the streams saw.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "input/decoder.h"
#include "input/huffman_tables.h"
#include "rawdev/input/sensor_streams.h"
#include "rawwriter/default_records.h"
#include "rawwriter/raw_writer.h"
#include "rawwriter/scenes.h"

namespace rawmill::testing {

using rawwriter::ContainerOptions;
using rawwriter::Mosaic;

inline constexpr DecodeMethod kMethods[] = {DecodeMethod::Table, DecodeMethod::Tree};

inline const char* methodName(DecodeMethod m) {
    return m == DecodeMethod::Table ? "table" : "tree";
}

// A picture as the decoder meets it: the file and the properties the reader would deliver.
struct Picture {
    std::vector<uint8_t> file;
    PictureProperties properties{};
    PlaneGeometry geometry{};
    rawwriter::ContainerLayout layout;
};

inline Picture makePicture(const Mosaic& mosaic, const ContainerOptions& options = {}) {
    Picture p;
    p.properties = rawwriter::defaultProperties(mosaic.width, mosaic.height);
    p.file = rawwriter::buildContainer(mosaic, p.properties, options, &p.layout);
    p.properties.decoderTable[0] = options.encode.tableSet;
    p.properties.decoderTable[1] = options.startValue1;
    p.properties.decoderTable[2] = options.startValue2;
    p.geometry = fullPlaneGeometry(p.properties.geometry);
    return p;
}

struct Decoded {
    int32_t result = -1;
    std::vector<uint16_t> plane;
    std::vector<uint32_t> writeSizes;
    uint32_t sourceOpens = 0, sourceCloses = 0, planeOpens = 0, planeCloses = 0;
};

// Decodes `file` into a plane pre-filled with 0xAAAA, so that unwritten samples show.
template <typename Configure>
inline Decoded decode(const std::vector<uint8_t>& file, const PictureProperties& properties,
                      const PlaneGeometry& geometry, DecodeMethod method, Configure configure) {
    ByteStream source(file);
    ByteStream plane;
    plane.setSamples(
        std::vector<uint16_t>(size_t{geometry.sensorWidth()} * geometry.sensorHeight(), 0xAAAA));
    configure(source, plane);
    Decoded d;
    d.result = decodeSensorData(source.get(), geometry, properties, plane.get(), method);
    d.plane = plane.samples();
    d.writeSizes = plane.writeSizes;
    d.sourceOpens = source.opens;
    d.sourceCloses = source.closes;
    d.planeOpens = plane.opens;
    d.planeCloses = plane.closes;
    return d;
}

inline Decoded decode(const Picture& p, DecodeMethod method = DecodeMethod::Table) {
    return decode(p.file, p.properties, p.geometry, method, [](ByteStream&, ByteStream&) {});
}

// What the plane must hold: every sample of the whole blocks, 0 after them.
inline std::vector<uint16_t> expectedPlane(const Mosaic& m) {
    std::vector<uint16_t> out = m.samples;
    const size_t decoded = out.size() / 64 * 64;
    std::fill(out.begin() + static_cast<ptrdiff_t>(decoded), out.end(), 0);
    return out;
}

inline Mosaic noise(uint16_t w, uint16_t h, uint32_t seed) {
    return rawwriter::seededNoise(w, h, seed, {0, 4095});
}

// ---- Hand-made bit streams ---------------------------------------------------------------

// Writes codes of table set A bit by bit, with a stuffing byte after every 0xFF.
class BitPacker {
  public:
    BitPacker() {
        const HuffmanTableSet& set = huffmanTableSet(0);
        assignCodes(set.first, first_);
        assignCodes(set.second, second_);
    }

    BitPacker& first(int n, uint32_t bits = 0) { return code(first_, n).raw(bits, n); }
    BitPacker& second(int symbol, uint32_t bits = 0) {
        return code(second_, symbol).raw(bits, symbol & 15);
    }
    BitPacker& raw(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bits_.push_back((bits >> i) & 1);
        }
        return *this;
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < bits_.size(); i += 8) {
            uint8_t byte = 0;
            for (size_t j = 0; j < 8; ++j) {
                byte = static_cast<uint8_t>(byte << 1 | (i + j < bits_.size() ? bits_[i + j] : 0));
            }
            out.push_back(byte);
            if (byte == 0xFF) {
                out.push_back(0);
            }
        }
        return out;
    }

  private:
    BitPacker& code(const std::vector<HuffmanCode>& codes, int value) {
        for (const HuffmanCode& c : codes) {
            if (c.value == value) {
                return raw(c.code, c.length);
            }
        }
        ADD_FAILURE() << "no code for " << value;
        return *this;
    }

    std::vector<HuffmanCode> first_, second_;
    std::vector<int> bits_;
};

// A file of the given coded bytes with all low bits 0 (header, low bits, coded data).
inline Picture handMade(uint16_t width, uint16_t height, const std::vector<uint8_t>& coded) {
    Picture p;
    p.properties = rawwriter::defaultProperties(width, height);
    p.geometry = fullPlaneGeometry(p.properties.geometry);
    p.file.assign(kLowBitsOffset + size_t{width} * height / 4, 0);
    p.file.insert(p.file.end(), coded.begin(), coded.end());
    return p;
}

// One block in exactly 64 bits whose last byte is 0xFF (the ten one bits of +1023 landing on
// position 63), followed by its stuffing byte.
inline std::vector<uint8_t> blockEndingInFF() {
    return BitPacker()
        .first(5, 0)
        .second(kSixteenZeros)
        .second(kSixteenZeros)
        .second(kSixteenZeros)
        .second(0xEA, 1023)
        .bytes();
}

inline Decoded decodeBoth(const Picture& p) {
    const Decoded table = decode(p, DecodeMethod::Table);
    const Decoded tree = decode(p, DecodeMethod::Tree);
    EXPECT_EQ(table.result, tree.result);
    if (table.result == 0) {
        EXPECT_EQ(table.plane, tree.plane);
    }
    return table;
}

}  // namespace rawmill::testing
