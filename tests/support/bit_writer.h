#pragma once
// BitWriter: builds a bit stream least significant bit first (bit p is bit
// p mod 8 of byte p / 8), the order the audio packets are read in.

#include <cstdint>
#include <vector>

namespace qv7::testing {

class BitWriter {
 public:
  // Writes the low `count` bits of `value`, lowest first; bits from 32 on
  // are zeros.
  BitWriter& bits(std::uint32_t value, unsigned count);
  BitWriter& bit(bool value) { return bits(value ? 1 : 0, 1); }
  BitWriter& f32(float value);
  // Zero bits up to the next multiple of 32 (nothing when already on one).
  BitWriter& align_32();

  std::uint64_t bit_count() const { return bit_count_; }
  // The bytes written so far; a partial last byte is padded with zeros.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t bit_count_ = 0;
};

}  // namespace qv7::testing
