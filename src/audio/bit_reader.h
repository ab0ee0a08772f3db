#pragma once
// BitReader: the least-significant-bit-first cursor over one audio packet.
// Bits past the end of the packet read as 0 while the position keeps moving,
// so a decoder can notice an overrun afterwards from a negative bits_left().

#include <cstdint>

#include "package/reader.h"

namespace qv7::audio {

class BitReader {
 public:
  explicit BitReader(package::Bytes data) : data_(data) {}

  // Reads `count` bits (0..32); bit j of the result is bit position + j.
  std::uint32_t read(unsigned count) {
    if (count == 0) return 0;
    const std::uint64_t byte = pos_ >> 3;
    const unsigned shift = static_cast<unsigned>(pos_ & 7);
    pos_ += count;
    const std::uint64_t window = load_le64(byte) >> shift;
    const std::uint64_t mask = (std::uint64_t{1} << count) - 1;
    return static_cast<std::uint32_t>(window & mask);
  }
  bool read_bit() { return read(1) != 0; }
  void skip(std::uint64_t count) { pos_ += count; }
  // Moves up to the next multiple of 32; a position already on one stays.
  void align_32() { pos_ = (pos_ + 31) & ~std::uint64_t{31}; }

  std::uint64_t position() const { return pos_; }
  // 8 × packet length − position; negative once a read ran past the end.
  std::int64_t bits_left() const {
    return static_cast<std::int64_t>(8 * static_cast<std::uint64_t>(data_.size())) -
           static_cast<std::int64_t>(pos_);
  }

 private:
  // Eight bytes from `byte` on, little-endian, with zeros past the end.
  std::uint64_t load_le64(std::uint64_t byte) const {
    const std::uint64_t size = data_.size();
    std::uint64_t v = 0;
    if (byte + 8 <= size) {
      for (unsigned i = 0; i < 8; ++i) v |= std::uint64_t{data_[byte + i]} << (8 * i);
      return v;
    }
    for (unsigned i = 0; i < 8 && byte + i < size; ++i) {
      v |= std::uint64_t{data_[byte + i]} << (8 * i);
    }
    return v;
  }

  package::Bytes data_;
  std::uint64_t pos_ = 0;
};

}  // namespace qv7::audio
