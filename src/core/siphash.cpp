#include "core/siphash.h"

#include <bit>

namespace qv7::core {
namespace {

// The initial state: "somepseudorandomlygeneratedbytes" in four words.
constexpr std::uint64_t kSipInit0 = 0x736f6d6570736575ULL;
constexpr std::uint64_t kSipInit1 = 0x646f72616e646f6dULL;
constexpr std::uint64_t kSipInit2 = 0x6c7967656e657261ULL;
constexpr std::uint64_t kSipInit3 = 0x7465646279746573ULL;
constexpr std::uint64_t kSipFinalXor = 0xff;
constexpr unsigned kWordBytes = 8;

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void rounds(unsigned count) {
    for (unsigned i = 0; i < count; ++i) round();
  }
};

}  // namespace

SipHasher::SipHasher(std::uint64_t key0, std::uint64_t key1, unsigned compression_rounds,
                     unsigned finalization_rounds)
    : v0_(kSipInit0 ^ key0),
      v1_(kSipInit1 ^ key1),
      v2_(kSipInit2 ^ key0),
      v3_(kSipInit3 ^ key1),
      c_rounds_(compression_rounds),
      d_rounds_(finalization_rounds) {}

void SipHasher::compress(std::uint64_t word) {
  SipState s{v0_, v1_, v2_, v3_};
  s.v3 ^= word;
  s.rounds(c_rounds_);
  s.v0 ^= word;
  v0_ = s.v0;
  v1_ = s.v1;
  v2_ = s.v2;
  v3_ = s.v3;
}

void SipHasher::write(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    const unsigned at = static_cast<unsigned>(length_ % kWordBytes);
    tail_ |= static_cast<std::uint64_t>(byte) << (8 * at);
    ++length_;
    if (at == kWordBytes - 1) {
      compress(tail_);
      tail_ = 0;
    }
  }
}

void SipHasher::write_u32_le(std::uint32_t value) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  write(bytes);
}

std::uint64_t SipHasher::finish() const {
  // The last word carries the low byte of the total length in its top byte.
  const std::uint64_t last = tail_ | (length_ << 56);
  SipState s{v0_, v1_, v2_, v3_};
  s.v3 ^= last;
  s.rounds(c_rounds_);
  s.v0 ^= last;
  s.v2 ^= kSipFinalXor;
  s.rounds(d_rounds_);
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace qv7::core
