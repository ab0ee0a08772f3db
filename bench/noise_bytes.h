#pragma once
// Deterministic varied bytes for benchmark inputs that must defeat
// compressors and take every path of a decoder, the same on every run.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv7::bench {

// `n` bytes: the top byte of each step of a linear congruential sequence
// started at `seed`.
inline std::vector<std::uint8_t> noise_bytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> out(n);
  std::uint32_t state = seed;
  for (std::uint8_t& byte : out) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return out;
}

}  // namespace qv7::bench
