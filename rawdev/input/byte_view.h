#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace rawmill {

// Numbers in a container's byte order; a 32-bit value is two 16-bit halves, high half first in
// big-endian order.
inline uint16_t load16(const uint8_t* p, bool bigEndian) {
    return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1])
                     : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

inline uint32_t load32(const uint8_t* p, bool bigEndian) {
    return bigEndian ? uint32_t{load16(p, true)} << 16 | load16(p + 2, true)
                     : uint32_t{load16(p + 2, false)} << 16 | load16(p, false);
}

// Read-only bytes whose every access is checked against their end, with 64-bit offsets so that
// offset + length sums taken from a file cannot wrap.
class ByteView {
  public:
    constexpr ByteView() = default;
    constexpr ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

    bool contains(uint64_t offset, uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    // The `length` bytes at `offset`, or nothing when they do not all lie inside.
    std::optional<ByteView> sub(uint64_t offset, uint64_t length) const {
        if (!contains(offset, length)) {
            return std::nullopt;
        }
        return ByteView(data_ + offset, static_cast<size_t>(length));
    }

    std::optional<uint16_t> get16(uint64_t offset, bool bigEndian) const {
        if (!contains(offset, 2)) {
            return std::nullopt;
        }
        return load16(data_ + offset, bigEndian);
    }

    std::optional<uint32_t> get32(uint64_t offset, bool bigEndian) const {
        if (!contains(offset, 4)) {
            return std::nullopt;
        }
        return load32(data_ + offset, bigEndian);
    }

  private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace rawmill
