#pragma once
// SipHash-c-d: the keyed hash of Aumasson and Bernstein with c compression
// rounds per 8-byte word and d finalisation rounds, fed incrementally. The
// runner's state hash uses SipHash-1-3 with both keys zero, so that two runs
// over the same positions print the same 64-bit value; the hash maps keyed by
// outside text use SipHash-1-3 of one text at a time with secret keys
// (core/keyed_hash.h).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv7::core {

class SipHasher {
 public:
  SipHasher(std::uint64_t key0, std::uint64_t key1, unsigned compression_rounds,
            unsigned finalization_rounds);

  void write(std::span<const std::uint8_t> bytes);
  void write_u32_le(std::uint32_t value);

  // The hash of every byte written so far, finished over their total count.
  // The hasher itself is left as it was, so more bytes may follow.
  std::uint64_t finish() const;

  // SipHash-1-3 of one whole text, read a word at a time: the same value as
  // writing its bytes to sip_hasher_1_3(key0, key1) and finishing, without
  // the byte-by-byte feeding.
  static std::uint64_t hash_1_3(std::uint64_t key0, std::uint64_t key1, std::string_view text);

 private:
  struct State {
    std::uint64_t v0, v1, v2, v3;

    void round();
    void rounds(unsigned count);
    // One message word: xored into v3, `count` rounds, then xored into v0.
    void absorb(std::uint64_t word, unsigned count);
    // Absorbs the last word (the bytes left over under the length's low byte)
    // and gives the hash.
    std::uint64_t finish(std::uint64_t last_word, unsigned c_rounds, unsigned d_rounds);

    static State keyed(std::uint64_t key0, std::uint64_t key1);
  };

  State state_;
  std::uint64_t tail_ = 0;  // the bytes of the current unfinished word, little-endian
  std::uint64_t length_ = 0;
  unsigned c_rounds_;
  unsigned d_rounds_;
};

inline SipHasher sip_hasher_1_3(std::uint64_t key0 = 0, std::uint64_t key1 = 0) {
  return SipHasher(key0, key1, 1, 3);
}
inline SipHasher sip_hasher_2_4(std::uint64_t key0 = 0, std::uint64_t key1 = 0) {
  return SipHasher(key0, key1, 2, 4);
}

}  // namespace qv7::core
