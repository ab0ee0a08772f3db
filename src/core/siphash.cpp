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

}  // namespace

void SipHasher::State::round() {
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

void SipHasher::State::rounds(unsigned count) {
  for (unsigned i = 0; i < count; ++i) round();
}

void SipHasher::State::absorb(std::uint64_t word, unsigned count) {
  v3 ^= word;
  rounds(count);
  v0 ^= word;
}

SipHasher::SipHasher(std::uint64_t key0, std::uint64_t key1, unsigned compression_rounds,
                     unsigned finalization_rounds)
    : state_{kSipInit0 ^ key0, kSipInit1 ^ key1, kSipInit2 ^ key0, kSipInit3 ^ key1},
      c_rounds_(compression_rounds),
      d_rounds_(finalization_rounds) {}

void SipHasher::write(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    const unsigned at = static_cast<unsigned>(length_ % kWordBytes);
    tail_ |= static_cast<std::uint64_t>(byte) << (8 * at);
    ++length_;
    if (at == kWordBytes - 1) {
      state_.absorb(tail_, c_rounds_);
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
  State s = state_;
  s.absorb(last, c_rounds_);
  s.v2 ^= kSipFinalXor;
  s.rounds(d_rounds_);
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace qv7::core
