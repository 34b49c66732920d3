#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ptpcam {

// Builds a little-endian PTP dataset.
class DataWriter {
  public:
    DataWriter& u8(uint8_t value);
    DataWriter& u16(uint16_t value);
    DataWriter& u32(uint32_t value);
    DataWriter& u64(uint64_t value);
    // A PTP string: a count of UTF-16 units including the terminator, then the units; an empty
    // string is the single count 0.
    DataWriter& string(std::string_view text);
    DataWriter& u16Array(std::span<const uint16_t> values);
    DataWriter& u32Array(std::span<const uint32_t> values);
    DataWriter& bytes(std::span<const uint8_t> data);

    const std::vector<uint8_t>& data() const { return data_; }
    std::vector<uint8_t> take() { return std::move(data_); }

  private:
    std::vector<uint8_t> data_;
};

// Reads a little-endian PTP dataset; every read is checked against the end.
class DataReader {
  public:
    explicit DataReader(std::span<const uint8_t> data) : data_(data) {}
    std::optional<uint8_t> u8();
    std::optional<uint16_t> u16();
    std::optional<uint32_t> u32();
    // Latin-1 text of a PTP string (the test camera's strings are all ASCII).
    std::optional<std::string> string();
    size_t left() const { return data_.size() - position_; }

  private:
    std::optional<uint64_t> little(size_t bytes);

    std::span<const uint8_t> data_;
    size_t position_ = 0;
};

}  // namespace ptpcam
