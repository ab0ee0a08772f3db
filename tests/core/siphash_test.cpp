#include "core/siphash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

namespace qv7::core {
namespace {

constexpr std::uint64_t kKey0 = 0x0706050403020100ULL;  // the key bytes 00..0f
constexpr std::uint64_t kKey1 = 0x0f0e0d0c0b0a0908ULL;

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// The published SipHash-2-4 vectors: key 00..0f, message 00..(n-1); the
// lengths around a word's end and the finishing byte's wrap.
TEST(SipHash, PublishedTwoFourVectors) {
  const struct {
    std::size_t length;
    std::uint64_t hash;
  } cases[] = {
      {0, 0x726fdb47dd0e0e31ULL},  {1, 0x74f839c593dc67fdULL},  {7, 0xab0200f58b01d137ULL},
      {8, 0x93f5f5799a932462ULL},  {9, 0x9e0082df0ba9e4b0ULL},  {15, 0xa129ca6149be45e5ULL},
      {16, 0x3f2acc7f57c29bdbULL}, {63, 0x958a324ceb064572ULL},
  };
  for (const auto& c : cases) {
    SipHasher whole = sip_hasher_2_4(kKey0, kKey1);
    whole.write(counting_bytes(c.length));
    EXPECT_EQ(whole.finish(), c.hash) << c.length << " bytes";

    // Fed a byte at a time, the words form the same way.
    SipHasher bytewise = sip_hasher_2_4(kKey0, kKey1);
    for (const std::uint8_t byte : counting_bytes(c.length)) bytewise.write({&byte, 1});
    EXPECT_EQ(bytewise.finish(), c.hash) << c.length << " bytes, one at a time";
  }
}

// SipHash-1-3 with zero keys, the state hash's own settings, against an
// independent implementation; u32 writes are little-endian.
TEST(SipHash, OneThreeWithZeroKeys) {
  EXPECT_EQ(sip_hasher_1_3().finish(), 0xd1fba762150c532cULL);
  const std::vector<std::uint8_t> message = counting_bytes(15);
  SipHasher bytes = sip_hasher_1_3();
  bytes.write(message);
  EXPECT_EQ(bytes.finish(), 0xf30eb725bb91c9eaULL);
  SipHasher words = sip_hasher_1_3();
  words.write_u32_le(0x03020100);
  words.write_u32_le(0x07060504);
  words.write(std::span(message).subspan(8));
  EXPECT_EQ(words.finish(), bytes.finish());
  // Finishing does not end the hasher.
  const std::uint64_t first = bytes.finish();
  EXPECT_EQ(bytes.finish(), first);
}

}  // namespace
}  // namespace qv7::core
