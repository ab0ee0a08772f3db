#include "core/siphash.h"

#include <bit>
#include <cstring>

namespace qv7::core {
namespace {

// The initial state: "somepseudorandomlygeneratedbytes" in four words.
constexpr std::uint64_t kSipInit0 = 0x736f6d6570736575ULL;
constexpr std::uint64_t kSipInit1 = 0x646f72616e646f6dULL;
constexpr std::uint64_t kSipInit2 = 0x6c7967656e657261ULL;
constexpr std::uint64_t kSipInit3 = 0x7465646279746573ULL;
constexpr std::uint64_t kSipFinalXor = 0xff;
constexpr unsigned kWordBytes = 8;

std::uint64_t sip_byte(const char* bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// Four or eight bytes as a little-endian number: every host we build on is
// little-endian, like the hash's own definition.
template <class Word>
std::uint64_t sip_load_le(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The fewer than eight bytes at the end of a text as a little-endian word,
// in at most three loads: two overlapping ones put the bytes they share in
// the same place, so or-ing them together is exact.
std::uint64_t sip_load_tail(const char* bytes, std::size_t count) {
  if (count >= 4) {
    return sip_load_le<std::uint32_t>(bytes) |
           sip_load_le<std::uint32_t>(bytes + count - 4) << (8 * (count - 4));
  }
  if (count == 0) return 0;
  const std::size_t middle = count / 2;
  return sip_byte(bytes, 0) | sip_byte(bytes, middle) << (8 * middle) |
         sip_byte(bytes, count - 1) << (8 * (count - 1));
}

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

std::uint64_t SipHasher::State::finish(std::uint64_t last_word, unsigned c_rounds, unsigned d_rounds) {
  absorb(last_word, c_rounds);
  v2 ^= kSipFinalXor;
  rounds(d_rounds);
  return v0 ^ v1 ^ v2 ^ v3;
}

SipHasher::State SipHasher::State::keyed(std::uint64_t key0, std::uint64_t key1) {
  return State{kSipInit0 ^ key0, kSipInit1 ^ key1, kSipInit2 ^ key0, kSipInit3 ^ key1};
}

SipHasher::SipHasher(std::uint64_t key0, std::uint64_t key1, unsigned compression_rounds,
                     unsigned finalization_rounds)
    : state_(State::keyed(key0, key1)),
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
  State s = state_;
  return s.finish(tail_ | (length_ << 56), c_rounds_, d_rounds_);
}

std::uint64_t SipHasher::hash_1_3(std::uint64_t key0, std::uint64_t key1, std::string_view text) {
  constexpr unsigned kCompressionRounds = 1;
  constexpr unsigned kFinalizationRounds = 3;
  State s = State::keyed(key0, key1);
  const char* at = text.data();
  const std::size_t whole_words = text.size() / kWordBytes;
  for (std::size_t w = 0; w < whole_words; ++w, at += kWordBytes) {
    s.absorb(sip_load_le<std::uint64_t>(at), kCompressionRounds);
  }
  // The last word: the remaining bytes, little-endian, under the low byte
  // of the length.
  const std::uint64_t last =
      sip_load_tail(at, text.size() % kWordBytes) | static_cast<std::uint64_t>(text.size()) << 56;
  return s.finish(last, kCompressionRounds, kFinalizationRounds);
}

}  // namespace qv7::core
