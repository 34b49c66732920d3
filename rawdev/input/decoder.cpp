#include "input/decoder.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "buffers/block_allocator.h"
#include "buffers/host_stream.h"
#include "input/huffman_decoder.h"

namespace rawmill {

namespace {

constexpr int kBlock = 64;
constexpr uint32_t kPredictorStart = 512;

struct BlockDeleter {
    void operator()(void* block) const { releaseBlock(block); }
};
template <typename T>
using BlockPtr = std::unique_ptr<T, BlockDeleter>;

template <typename T>
BlockPtr<T> allocate(size_t count) {
    return BlockPtr<T>(static_cast<T*>(allocateBlock(std::max<size_t>(count, 1) * sizeof(T))));
}

// Signed value of n bits u whose first bit is `u >> (n - 1)`: u itself, or u - (2^n - 1).
inline int32_t extend(uint32_t u, int n) {
    return (u >> (n - 1)) != 0 ? static_cast<int32_t>(u) : static_cast<int32_t>(u) - ((1 << n) - 1);
}

// The same for the first n (0..16) bits of `cache`, without branches; 0 bits give 0.
inline int32_t extendLeading(uint64_t cache, int n) {
    const auto u = static_cast<uint32_t>((cache >> 32) >> (32 - n));
    const uint32_t half = (1u << n) >> 1;
    return static_cast<int32_t>(u) - (u < half ? static_cast<int32_t>((1u << n) - 1) : 0);
}

// Walks `tree` from node `at` one bit at a time to a value: take the current bit, go to its child
// (none: undecodable), then step past the bit. `reader` supplies the bits.
template <typename Reader>
int32_t walkTree(Reader& reader, const CodeTree& tree, int at, uint8_t& value) {
    for (;;) {
        if (!reader.hasBit()) {
            return reader.outOfData();
        }
        const int next = tree.node(at).child[reader.currentBit()];
        if (next == CodeTree::kMissing) {
            return RESULT_BAD_DATA;
        }
        if (int32_t r = reader.skipBits(1); r != 0) {
            return r;
        }
        at = next;
        if (tree.node(at).leaf) {
            value = tree.node(at).value;
            return 0;
        }
    }
}

// A block's first difference is a first-table bit count and that many bits; the others a
// second-table run (high nibble) and bit count (low nibble), and the bits.
constexpr uint8_t kValueBitsMask[2] = {kFirstValueBitsMask, kSecondValueBitsMask};

// Places a block's other differences, each `next` symbol's run of zeros skipped; the end-of-block
// symbol or the last position ends the block, a run past it is undecodable.
template <typename NextSymbol>
int32_t placeDifferences(int32_t* diff, NextSymbol next) {
    for (int k = 0;;) {
        uint32_t symbol = 0;
        int32_t value = 0;
        if (int32_t r = next(symbol, value); r != 0) {
            return r;
        }
        if (symbol == kEndOfBlock) {
            return 0;
        }
        k += static_cast<int>(symbol >> 4) + 1;
        if (k > kBlock - 1) {
            return RESULT_BAD_DATA;
        }
        diff[k] = value;
        if (k == kBlock - 1) {
            return 0;
        }
    }
}

// ---- Plain form: one bit at a time through the code tree ----------------------------------

class TreeReader {
  public:
    TreeReader(CodedBytes& bytes, const CodeTree& first, const CodeTree& second)
        : bytes_(bytes), trees_{&first, &second} {}

    // The differences of one block into `diff` (all 0 on entry).
    int32_t block(int32_t* diff) {
        uint32_t ignored = 0;
        if (int32_t r = symbol(0, ignored, diff[0]); r != 0) {
            return r;
        }
        return placeDifferences(diff, [this](uint32_t& s, int32_t& v) { return symbol(1, s, v); });
    }

    // Nothing to settle at the end: a failing read has already been reported by `skipBits`.
    int32_t finish() const { return 0; }

    bool hasBit() const { return !bytes_.atEnd(); }
    uint32_t currentBit() const { return (bytes_.current() >> (7 - bitPos_)) & 1u; }
    int32_t outOfData() const { return RESULT_BAD_DATA; }

    // One bit on; past the last bit of a byte, on to the next byte.
    int32_t skipBits(int /*one*/) {
        if (++bitPos_ <= 7) {
            return 0;
        }
        bitPos_ = 0;
        return bytes_.advance();
    }

  private:
    int32_t symbol(int table, uint32_t& symbol, int32_t& diff) {
        uint8_t v = 0;
        if (int32_t r = walkTree(*this, *trees_[table], CodeTree::root(), v); r != 0) {
            return r;
        }
        symbol = v;
        return bits(v & kValueBitsMask[table], diff);
    }

    int32_t bits(int n, int32_t& value) {
        uint32_t u = 0;
        for (int i = 0; i < n; ++i) {
            if (!hasBit()) {
                return outOfData();
            }
            u = (u << 1) | currentBit();
            if (int32_t r = skipBits(1); r != 0) {
                return r;
            }
        }
        value = n == 0 ? 0 : extend(u, n);
        return 0;
    }

    CodedBytes& bytes_;
    int bitPos_ = 0;
    const CodeTree* trees_[2];
};

// ---- Fast form: a 64-bit bit cache, codes looked up CodeLookup::kBits at a time -----------

class TableReader {
  public:
    TableReader(CodedBytes& bytes, const CodeTree& firstTree, const CodeLookup& first,
                const CodeTree& secondTree, const CodeLookup& second)
        : bytes_(bytes), trees_{&firstTree, &secondTree}, lookups_{&first, &second} {}

    // The differences of one block into `diff` (all 0 on entry). The bit cache lives in locals
    // here, so that it stays in registers; the careful path takes it over when needed.
    int32_t block(int32_t* diff) {
        if (int32_t r = carefulSymbol(0, diff[0]).result; r != 0) {
            return r;
        }
        const CodeLookup& lookup = *lookups_[1];
        uint64_t cache = cache_;
        int count = count_;
        const int32_t result = placeDifferences(diff, [&](uint32_t& symbol, int32_t& value) {
            if (count < kFastBits) {
                refill(cache, count);
            }
            const CodeLookup::Entry& e =
                lookup[static_cast<uint32_t>(cache >> (64 - CodeLookup::kBits))];
            if (e.kind == CodeLookup::Kind::Code && count >= kFastBits) {
                // The cache moves on by the code and its value bits at once; the value is read
                // beside.
                value = extendLeading(cache << e.length, e.valueBits);
                cache <<= e.codeAndValueBits;
                count -= e.codeAndValueBits;
                symbol = e.value;
                return 0;
            }
            cache_ = cache;
            count_ = count;
            const Symbol careful = carefulSymbol(1, value);
            cache = cache_;
            count = count_;
            symbol = careful.value;
            return careful.result;
        });
        cache_ = cache;
        count_ = count;
        return result;
    }

    // The plain reader reads the next chunk as soon as the last bit before it is used; a read
    // that failed then fails the run even when no further bit is wanted.
    int32_t finish() const { return count_ == 0 ? pending_ : 0; }

    bool hasBit() const { return count_ > 0; }
    uint32_t currentBit() const { return static_cast<uint32_t>(cache_ >> 63); }

    // The result when a bit is wanted that the data do not hold.
    int32_t outOfData() const { return pending_ != 0 ? pending_ : RESULT_BAD_DATA; }

    int32_t skipBits(int n) {
        cache_ <<= n;
        count_ -= n;
        return count_ == 0 ? pending_ : 0;
    }

  private:
    // A whole code of up to kBits bits and its value bits fit this many cached bits with one to
    // spare, so that the fast path never uses the last cached bit (where a held-back read failure
    // would fall due).
    static constexpr int kFastBits = CodeLookup::kBits + 16 + 1;

    // One code and its value bits. While the cache holds enough bits for any short code and its
    // value, a look-up settles both without a bounds check; near the end of the data, and for
    // long or invalid codes, the careful path below.
    struct Symbol {
        int32_t result;
        uint8_t value;
    };

    // One code and its value bits, bounds checked, for the first difference, near the end of the
    // data and for long or invalid codes.
    Symbol carefulSymbol(int table, int32_t& diff) {
        refill(cache_, count_);
        const CodeLookup::Entry& e =
            (*lookups_[table])[static_cast<uint32_t>(cache_ >> (64 - CodeLookup::kBits))];
        Symbol s{0, 0};
        if ((s.result = carefulCode(table, e, s.value)) == 0) {
            s.result = carefulBits(s.value & kValueBitsMask[table], diff);
        }
        return s;
    }

    int32_t carefulCode(int table, const CodeLookup::Entry& e, uint8_t& value) {
        if (e.kind == CodeLookup::Kind::Code) {
            if (e.length > count_) {
                return outOfData();
            }
            value = e.value;
            return skipBits(e.length);
        }
        if (e.kind == CodeLookup::Kind::Invalid) {
            return e.length > count_ ? outOfData() : RESULT_BAD_DATA;
        }
        if (CodeLookup::kBits > count_) {
            return outOfData();
        }
        if (int32_t r = skipBits(CodeLookup::kBits); r != 0) {
            return r;
        }
        return walkTree(*this, *trees_[table], e.node, value);
    }

    int32_t carefulBits(int n, int32_t& value) {
        if (n == 0) {
            value = 0;
            return 0;
        }
        refill(cache_, count_);
        if (n > count_) {
            return outOfData();
        }
        value = extend(static_cast<uint32_t>(cache_ >> (64 - n)), n);
        return skipBits(n);
    }

    // Loads whole bytes until more than 56 bits are cached or the data end. A failing chunk read
    // is held back until the bits before it are used up, as the plain reader would meet it.
    void refill(uint64_t& cache, int& count) {
        if (count > 56) {
            return;
        }
        uint64_t word = 0;
        if (bytes_.peekPlain(word)) {
            const int bytes = (64 - count) / 8;
            cache |= (word & (~uint64_t{0} << (64 - 8 * bytes))) >> count;
            count += 8 * bytes;
            bytes_.skipPlain(static_cast<uint32_t>(bytes));
            return;
        }
        while (count <= 56 && !bytes_.atEnd()) {
            cache |= uint64_t{bytes_.current()} << (56 - count);
            count += 8;
            if (const int32_t r = bytes_.advance(); r != 0) {
                pending_ = r;
            }
        }
    }

    CodedBytes& bytes_;
    uint64_t cache_ = 0;  // the next `count_` bits, most significant first
    int count_ = 0;
    int32_t pending_ = 0;
    const CodeTree* trees_[2];
    const CodeLookup* lookups_[2];
};

// ---- Blocks, predictors, low bits and plane writes (shared by both forms) -------------------

struct PlaneWriter {
    StreamInterface* plane;
    const uint8_t* lowBits;
    uint16_t* samples;  // kPlaneWriteSamples + room for the undecoded tail
    uint32_t width;
    const LinesDecoded& linesDecoded;
    uint32_t buffered = 0;
    size_t lowIndex = 0;
    uint64_t written = 0;  // samples in the plane
    uint32_t linesReported = 0;

    // Merges the two low bits of every buffered sample (one byte per four samples) and writes
    // the buffer, followed by `zeros` zero samples.
    int32_t flush(uint32_t zeros = 0) {
        for (uint32_t g = 0; g < buffered; g += 4) {
            const uint8_t byte = lowBits[lowIndex++];
            for (uint32_t m = 0; m < 4; ++m) {
                samples[g + m] =
                    static_cast<uint16_t>((samples[g + m] << 2) | ((byte >> (2 * m)) & 3u));
            }
        }
        std::fill_n(samples + buffered, zeros, uint16_t{0});
        const uint32_t flushed = buffered + zeros;
        buffered = 0;
        if (flushed == 0) {
            return 0;
        }
        uint32_t moved = 0;
        if (const int32_t r = stream::write(plane, samples, flushed * 2, moved); r != RESULT_OK) {
            return r;
        }
        written += flushed;
        if (const auto lines = static_cast<uint32_t>(written / width);
            linesDecoded && lines > linesReported) {
            linesReported = lines;
            linesDecoded(lines);
        }
        return 0;
    }
};

template <typename Reader>
int32_t decodeBlocks(Reader& reader, PlaneWriter& out, uint64_t blocks, uint32_t width,
                     uint32_t tail) {
    uint32_t predictor[2] = {kPredictorStart, kPredictorStart};
    uint32_t carry = 0;
    uint32_t column = 0;  // the column count modulo the line width
    int32_t diff[kBlock];
    for (uint64_t block = 0; block < blocks; ++block) {
        std::fill_n(diff, kBlock, 0);
        if (int32_t r = reader.block(diff); r != 0) {
            return r;
        }
        // The first difference carries over from block to block; unsigned arithmetic keeps a
        // long run of hostile differences defined (only the low 16 bits are kept anyway).
        carry += static_cast<uint32_t>(diff[0]);
        diff[0] = static_cast<int32_t>(carry);

        uint16_t* samples = out.samples + out.buffered;
        for (int i = 0; i < kBlock; i += 4) {
            for (int j = i; j < i + 4; ++j) {
                predictor[j & 1] += static_cast<uint32_t>(diff[j]);
                samples[j] = static_cast<uint16_t>(predictor[j & 1]);
            }
            column += 4;
            while (column >= width) {
                column -= width;
            }
            if (column == 0) {
                predictor[0] = predictor[1] = kPredictorStart;
            }
        }
        out.buffered += kBlock;
        if (out.buffered == kPlaneWriteSamples) {
            if (int32_t r = out.flush(); r != 0) {
                return r;
            }
        }
    }
    if (int32_t r = reader.finish(); r != 0) {
        return r;
    }
    return out.flush(tail);
}

}  // namespace

int32_t checkSensorDataLength(StreamInterface* source, const PlaneGeometry& geometry,
                              const PictureProperties& properties) {
    if (!stream::provides(source, stream::kSeek | stream::kTell)) {
        return RESULT_MISSING;
    }
    if (const int32_t r = stream::seek(source, SEEK_FROM_END, 0); r != RESULT_OK) {
        return r;
    }
    uint32_t fileSize = 0;
    if (const int32_t r = stream::tell(source, fileSize); r != RESULT_OK) {
        return r;
    }
    const uint64_t lowLength = uint64_t{geometry.sensorWidth()} * geometry.sensorHeight() * 2 / 8;
    // The first coded byte must lie inside the file.
    const uint64_t firstCoded = kLowBitsOffset + lowLength + properties.codedDataStart();
    return firstCoded < fileSize ? RESULT_OK : RESULT_BAD_DATA;
}

int32_t decodeSensorData(StreamInterface* source, const PlaneGeometry& geometry,
                         const PictureProperties& properties, StreamInterface* plane,
                         DecodeMethod method, const LinesDecoded& linesDecoded) {
    constexpr unsigned kCommon = stream::kOpen | stream::kSeek | stream::kClose;
    if (!stream::provides(source, kCommon | stream::kRead)) {
        return RESULT_MISSING;
    }
    OpenedStream openedSource;
    if (const int32_t r = openedSource.open(source, OPEN_READ); r != RESULT_OK) {
        return r;
    }
    if (!stream::provides(plane, kCommon | stream::kWrite)) {
        return RESULT_MISSING;
    }
    OpenedStream openedPlane;
    if (openedPlane.open(plane, OPEN_CREATE) != RESULT_OK) {
        return RESULT_IO_FAILURE;
    }

    const uint32_t width = geometry.sensorWidth();
    const uint64_t sampleCount = uint64_t{width} * geometry.sensorHeight();
    const uint64_t blocks = sampleCount / kBlock;
    const uint32_t tail = static_cast<uint32_t>(sampleCount % kBlock);

    if (int32_t r = checkSensorDataLength(source, geometry, properties); r != RESULT_OK) {
        return r;
    }
    // Low bits: two per sample, four samples a byte.
    const uint32_t lowLength = static_cast<uint32_t>(sampleCount * 2 / 8);
    BlockPtr<uint8_t> lowBits = allocate<uint8_t>(lowLength);
    if (!lowBits) {
        return RESULT_NO_MEMORY;
    }
    if (const int32_t r = stream::seekTo(source, kLowBitsOffset); r != RESULT_OK) {
        return r;
    }
    uint32_t count = 0;
    if (const int32_t r = stream::read(source, lowBits.get(), lowLength, count); r != RESULT_OK) {
        return r;
    }
    if (count < lowLength) {
        return RESULT_BAD_DATA;
    }

    BlockPtr<uint8_t> chunk = allocate<uint8_t>(kCodedChunkSize);
    if (!chunk) {
        return RESULT_NO_MEMORY;
    }
    if (const int32_t r = stream::seekTo(source, uint64_t{kLowBitsOffset} + lowLength);
        r != RESULT_OK) {
        return r;
    }
    uint32_t chunkEnd = 0;
    if (int32_t r = CodedBytes::readChunk(source, chunk.get(), chunkEnd); r != 0) {
        return r;
    }

    // The trees are large; keep them off the stack.
    struct Tables {
        CodeTree firstTree, secondTree;
        CodeLookup first, second;
    };
    BlockPtr<void> tableBlock(allocateBlock(sizeof(Tables)));
    if (!tableBlock) {
        return RESULT_NO_MEMORY;
    }
    static_assert(std::is_trivially_destructible_v<Tables>);
    Tables* tables = new (tableBlock.get()) Tables();
    const HuffmanTableSet& set = huffmanTableSet(properties.tableSet());
    if (!tables->firstTree.build(set.first) || !tables->secondTree.build(set.second)) {
        return RESULT_BAD_DATA;
    }

    BlockPtr<uint16_t> samples = allocate<uint16_t>(kPlaneWriteSamples + kBlock);
    if (!samples) {
        return RESULT_NO_MEMORY;
    }
    // The start must name a byte the first chunk holds.
    const uint64_t start = properties.codedDataStart();
    if (start >= chunkEnd) {
        return RESULT_BAD_DATA;
    }

    PlaneWriter out{plane, lowBits.get(), samples.get(), width, linesDecoded};
    CodedBytes bytes(source, chunk.get(), static_cast<uint32_t>(start), chunkEnd);
    if (method == DecodeMethod::Tree) {
        TreeReader reader(bytes, tables->firstTree, tables->secondTree);
        return decodeBlocks(reader, out, blocks, width, tail);
    }
    tables->first.build(tables->firstTree, kFirstValueBitsMask);
    tables->second.build(tables->secondTree, kSecondValueBitsMask);
    TableReader reader(bytes, tables->firstTree, tables->first, tables->secondTree, tables->second);
    return decodeBlocks(reader, out, blocks, width, tail);
}

}  // namespace rawmill
