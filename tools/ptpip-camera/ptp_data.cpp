/*
 * Converts integers, strings and arrays to the little-endian byte layout of PTP and back. The
 * writer appends to one buffer and returns itself so that calls chain, building each wider integer
 * from two narrower ones, low half first. The reader passes its integer reads through one
 * bounds-checked helper, which moves the position only when enough bytes are left.
 */
#include "ptp_data.h"

namespace ptpcam {

DataWriter& DataWriter::u8(uint8_t value) {
    data_.push_back(value);
    return *this;
}

DataWriter& DataWriter::u16(uint16_t value) {
    // The low byte goes first: 0x1001 is stored as 01 10.
    return u8(static_cast<uint8_t>(value)).u8(static_cast<uint8_t>(value >> 8));
}

DataWriter& DataWriter::u32(uint32_t value) {
    return u16(static_cast<uint16_t>(value)).u16(static_cast<uint16_t>(value >> 16));
}

DataWriter& DataWriter::u64(uint64_t value) {
    return u32(static_cast<uint32_t>(value)).u32(static_cast<uint32_t>(value >> 32));
}

DataWriter& DataWriter::string(std::string_view text) {
    if (text.empty()) {
        return u8(0);
    }
    // The count has to fit in one byte, so text is cut at 254 characters; "abc" gives a count of
    // 4.
    const size_t units = std::min<size_t>(text.size(), 254) + 1;
    u8(static_cast<uint8_t>(units));
    for (size_t i = 0; i + 1 < units; ++i) {
        // Without the cast, a signed char such as 0xE9 would be widened to 0xFFE9.
        u16(static_cast<uint8_t>(text[i]));
    }
    return u16(0);
}

DataWriter& DataWriter::u16Array(std::span<const uint16_t> values) {
    u32(static_cast<uint32_t>(values.size()));
    for (uint16_t value : values) {
        u16(value);
    }
    return *this;
}

DataWriter& DataWriter::u32Array(std::span<const uint32_t> values) {
    u32(static_cast<uint32_t>(values.size()));
    for (uint32_t value : values) {
        u32(value);
    }
    return *this;
}

DataWriter& DataWriter::bytes(std::span<const uint8_t> data) {
    data_.insert(data_.end(), data.begin(), data.end());
    return *this;
}

std::optional<uint64_t> DataReader::little(size_t bytes) {
    if (left() < bytes) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) {
        value |= static_cast<uint64_t>(data_[position_ + i]) << (8 * i);
    }
    position_ += bytes;
    return value;
}

std::optional<uint8_t> DataReader::u8() {
    const auto value = little(1);
    return value ? std::optional<uint8_t>(static_cast<uint8_t>(*value)) : std::nullopt;
}

std::optional<uint16_t> DataReader::u16() {
    const auto value = little(2);
    return value ? std::optional<uint16_t>(static_cast<uint16_t>(*value)) : std::nullopt;
}

std::optional<uint32_t> DataReader::u32() {
    const auto value = little(4);
    return value ? std::optional<uint32_t>(static_cast<uint32_t>(*value)) : std::nullopt;
}

std::optional<std::string> DataReader::string() {
    const auto units = u8();
    if (!units) {
        return std::nullopt;
    }
    std::string text;
    for (uint8_t i = 0; i < *units; ++i) {
        const auto unit = u16();
        // A string cut short fails as a whole, but the units read so far stay consumed.
        if (!unit) {
            return std::nullopt;
        }
        // Dropping zero units removes the terminator.
        if (*unit != 0) {
            text += static_cast<char>(*unit <= 0xFF ? *unit : '?');
        }
    }
    return text;
}

}  // namespace ptpcam
