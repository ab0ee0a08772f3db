/*
 * Pins down how BitReader takes fields from bytes: lowest bit first, across byte borders, with a
 * position that may run past the end. The last test reads back what the test BitWriter wrote,
 * tying the two bit orders together.
 */
#include "audio/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/bit_writer.h"

namespace qv7::audio {
namespace {

TEST(BitReader, ReadsLeastSignificantBitFirst) {
  const std::vector<std::uint8_t> bytes = {0b1011'0101, 0xFF, 0x01};
  BitReader r(bytes);
  EXPECT_EQ(r.read(1), 1u);
  EXPECT_EQ(r.read(3), 0b010u);
  EXPECT_EQ(r.read(8), 0xFBu);  // 1011 from byte 0, then 1111 from byte 1
  EXPECT_EQ(r.read(5), 0b11111u);
  EXPECT_EQ(r.position(), 17u);
  EXPECT_EQ(r.bits_left(), 7);
}

// Running out is not an error at the read itself. The count is signed and keeps falling, 8 − 12 =
// −4, so a caller can detect the overrun afterwards.
TEST(BitReader, ReadsPastTheEndAsZeroAndGoesNegative) {
  const std::vector<std::uint8_t> bytes = {0xFF};
  BitReader r(bytes);
  EXPECT_EQ(r.read(4), 0xFu);
  EXPECT_EQ(r.read(8), 0xFu);  // four real bits, four past the end
  EXPECT_EQ(r.bits_left(), -4);
  EXPECT_EQ(r.read(32), 0u);
  EXPECT_EQ(r.bits_left(), -36);
}

// A position already on a boundary must stay put; 1 moves to 32 and 63 to 64.
TEST(BitReader, AlignsUpToThirtyTwoBits) {
  const std::vector<std::uint8_t> bytes(16, 0);
  BitReader r(bytes);
  r.align_32();
  EXPECT_EQ(r.position(), 0u);
  r.skip(1);
  r.align_32();
  EXPECT_EQ(r.position(), 32u);
  r.skip(31);
  r.align_32();
  EXPECT_EQ(r.position(), 64u);
}

TEST(BitReader, ReadsWhatTheBitWriterWrote) {
  testing::BitWriter w;
  // Widths 0 and 32 are the edge cases, as shifting a 32-bit value by 32 is undefined. The first
  // 32-bit field starts at bit 24, so it crosses a word boundary.
  const std::vector<std::pair<std::uint32_t, unsigned>> fields = {
      {0, 0}, {1, 1}, {0x5, 3}, {0xABCDE, 20}, {0xFFFFFFFF, 32}, {0x12345678, 32}, {3, 2}, {0x7FFF, 15}};
  for (auto [v, n] : fields) w.bits(v, n);
  BitReader r(w.bytes());
  for (auto [v, n] : fields) EXPECT_EQ(r.read(n), v) << n;
  EXPECT_EQ(r.position(), w.bit_count());
}

}  // namespace
}  // namespace qv7::audio
