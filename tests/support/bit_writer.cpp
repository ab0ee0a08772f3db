/*
 * Appends bits one at a time; the running bit count selects the target bit and drives the padding.
 */
#include "support/bit_writer.h"

#include <bit>

namespace qv7::testing {

BitWriter& BitWriter::bits(std::uint32_t value, unsigned count) {
  for (unsigned j = 0; j < count; ++j) {
    // On a byte boundary no byte is open, so bits 0, 8 and 16 each add one.
    if (bit_count_ % 8 == 0) bytes_.push_back(0);
    // The j < 32 test also avoids an undefined shift.
    if (j < 32 && ((value >> j) & 1)) bytes_.back() |= static_cast<std::uint8_t>(1u << (bit_count_ % 8));
    ++bit_count_;
  }
  return *this;
}

BitWriter& BitWriter::f32(float value) { return bits(std::bit_cast<std::uint32_t>(value), 32); }

BitWriter& BitWriter::align_32() {
  while (bit_count_ % 32 != 0) bits(0, 1);
  return *this;
}

}  // namespace qv7::testing
