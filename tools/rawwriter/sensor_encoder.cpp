/*
 * Codes a mosaic into the two streams a decoder reads back. encodeSensorData packs the low two
 * bits of the samples, then turns the remaining high parts into differences from a running
 * predictor, 64 at a time. encodeBlock writes these as Huffman symbols followed by value bits,
 * using CodeBook for lookup and BitWriter for output. Predictors, previous first difference and
 * pending bits carry over from block to block, so blocks must be coded in order.
 */
#include "rawwriter/sensor_encoder.h"

#include <array>
#include <stdexcept>
#include <string>

#include "input/huffman_tables.h"

namespace rawwriter {

namespace {

constexpr int kBlock = 64;
// In units of the high part: a sample of 2048 gives 2048 >> 2 = 512 and so a difference of 0.
constexpr int32_t kPredictorStart = 512;

// Code of each table value, found by value.
struct CodeBook {
    std::array<rawmill::HuffmanCode, 256> byValue{};
    // Kept apart from byValue because a default-made code would not show that a value is missing.
    std::array<bool, 256> present{};

    explicit CodeBook(const rawmill::HuffmanTable& table) {
        std::vector<rawmill::HuffmanCode> codes;
        if (!rawmill::assignCodes(table, codes)) {
            throw std::logic_error("malformed built-in code table");
        }
        for (const rawmill::HuffmanCode& c : codes) {
            byValue[c.value] = c;
            present[c.value] = true;
        }
    }

    const rawmill::HuffmanCode& operator[](unsigned value) const {
        // A difference too large for the tables ends up here, as a symbol without a code.
        if (value > 255 || !present[value]) {
            throw std::invalid_argument("no code for value " + std::to_string(value));
        }
        return byValue[value];
    }
};

// Most significant bit first, with a stuffing byte after every 0xFF.
class BitWriter {
  public:
    BitWriter(std::vector<uint8_t>& out, uint8_t stuffing) : out_(out), stuffing_(stuffing) {}

    void put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current_ = static_cast<uint8_t>((current_ << 1) | ((bits >> i) & 1u));
            if (++filled_ == 8) {
                emit();
            }
        }
    }

    // Pads the last byte with zero bits.
    void flush() {
        if (filled_ > 0) {
            // Three pending bits 101 become 10100000. Padding goes through emit, so a last byte of
            // 0xFF is stuffed as well.
            current_ = static_cast<uint8_t>(current_ << (8 - filled_));
            emit();
        }
    }

  private:
    void emit() {
        out_.push_back(current_);
        // The stuffing byte goes straight to the output and takes no part in the bit count.
        if (current_ == 0xFF) {
            out_.push_back(stuffing_);
        }
        current_ = 0;
        filled_ = 0;
    }

    std::vector<uint8_t>& out_;
    uint8_t stuffing_;
    uint8_t current_ = 0;
    int filled_ = 0;
};

int bitCount(int32_t value) {
    uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -value : value);
    int n = 0;
    while (magnitude != 0) {
        ++n;
        magnitude >>= 1;
    }
    return n;
}

// The n low bits that the decoder turns back into `value`: the value itself when positive, else
// value + 2^n - 1.
uint32_t signedBits(int32_t value, int n) {
    // With n = 3, 5 is sent as 101 and -5 as -5 + 8 - 1 = 2, or 010. A leading 0 bit therefore
    // marks a negative value.
    return static_cast<uint32_t>(value < 0 ? value + (1 << n) - 1 : value);
}

// The decoder keeps only the low 14 bits of a high part (it stores 16-bit samples times 4), so a
// difference may be taken modulo 2^14 at its smallest magnitude.
int32_t wrap14(int32_t value) {
    // The result lies in -8192..8191: 10000 becomes -6384, which is the same modulo 2^14.
    value &= 0x3FFF;
    return value >= 0x2000 ? value - 0x4000 : value;
}

void putValue(BitWriter& writer, const CodeBook& book, unsigned symbol, int32_t value, int n) {
    const rawmill::HuffmanCode& code = book[symbol];
    writer.put(code.code, code.length);
    if (n > 0) {
        writer.put(signedBits(value, n), n);
    }
}

void encodeBlock(BitWriter& writer, const CodeBook& first, const CodeBook& second,
                 const std::array<int32_t, kBlock>& diff) {
    const int n0 = bitCount(diff[0]);
    putValue(writer, first, static_cast<unsigned>(n0), diff[0], n0);
    // Finding the last non-zero difference first keeps trailing zeros out of the run coding; the
    // end-of-block symbol stands for them.
    int last = 0;
    for (int k = 1; k < kBlock; ++k) {
        if (diff[k] != 0) {
            last = k;
        }
    }
    int run = 0;
    for (int k = 1; k <= last; ++k) {
        if (diff[k] == 0) {
            ++run;
            continue;
        }
        // Only runs up to 15 fit in a symbol. Twenty zeros before a 3 are sent as one
        // sixteen-zeros symbol, then symbol 4 * 16 + 2 = 66 and the bits 11.
        while (run > 15) {
            putValue(writer, second, rawmill::kSixteenZeros, 0, 0);
            run -= 16;
        }
        const int n = bitCount(diff[k]);
        putValue(writer, second, static_cast<unsigned>(run * 16 + n), diff[k], n);
        run = 0;
    }
    // A block whose 64th difference is non-zero is already full and gets no end symbol.
    if (last < kBlock - 1) {
        putValue(writer, second, rawmill::kEndOfBlock, 0, 0);
    }
}

}  // namespace

EncodedSensorData encodeSensorData(const Mosaic& mosaic, const EncodeOptions& options) {
    const rawmill::HuffmanTableSet& set = rawmill::huffmanTableSet(options.tableSet);
    const CodeBook first(set.first);
    const CodeBook second(set.second);

    const uint64_t sampleCount = uint64_t{mosaic.width} * mosaic.height;
    // The loops below index samples by this count, so a mismatch must stop here.
    if (mosaic.samples.size() != sampleCount) {
        throw std::invalid_argument("mosaic size does not match its width and height");
    }

    EncodedSensorData out;
    out.lowBits.assign(sampleCount * 2 / 8, 0);
    for (size_t j = 0; j < out.lowBits.size(); ++j) {
        uint8_t byte = 0;
        for (int m = 0; m < 4; ++m) {
            // The first sample takes the lowest bits: low parts 1, 2, 3, 0 pack to 0x39.
            byte |= static_cast<uint8_t>((mosaic.samples[4 * j + m] & 3u) << (2 * m));
        }
        out.lowBits[j] = byte;
    }

    BitWriter writer(out.coded, options.stuffing);
    int32_t predictor[2] = {kPredictorStart, kPredictorStart};
    int32_t previousFirst = 0;
    uint32_t column = 0;  // column count modulo the width, as the decoder keeps it
    const uint64_t blocks = sampleCount / kBlock;
    std::array<int32_t, kBlock> diff{};
    for (uint64_t b = 0; b < blocks; ++b) {
        const uint16_t* samples = mosaic.samples.data() + b * kBlock;
        for (int i = 0; i < kBlock; ++i) {
            const int32_t high = samples[i] >> 2;
            // Even and odd positions have separate predictors, so a sample is compared with the
            // one two places back, which has the same filter colour within a line.
            diff[i] = wrap14(high - predictor[i & 1]);
            predictor[i & 1] = high;
            if ((i & 3) == 3) {
                column += 4;
                // The predictors restart only when the count lands on 0 after a group of four.
                // That is every line for widths divisible by 4, but every 12 samples for width 6.
                // The loop also handles widths below 4.
                while (column >= mosaic.width) {
                    column -= mosaic.width;
                }
                if (column == 0) {
                    predictor[0] = predictor[1] = kPredictorStart;
                }
            }
        }
        // The first difference is sent relative to the previous block's first difference.
        const int32_t firstDiff = diff[0];
        diff[0] = wrap14(firstDiff - previousFirst);
        // Keeps the difference before this subtraction: first differences 10 and 13 are sent as 10
        // and 3. It is not reset at line starts.
        previousFirst = firstDiff;
        encodeBlock(writer, first, second, diff);
    }
    // Blocks are not byte-aligned, so the padding is done once, after the last one.
    writer.flush();
    return out;
}

}  // namespace rawwriter
