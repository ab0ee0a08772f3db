#pragma once
// The runtime's random generator: a 32-bit linear congruential generator that
// is never reseeded, so every run draws the same sequence from the seed.

#include <cstdint>

namespace qv7::script {

inline constexpr std::uint32_t kRandomSeed = 0x12345678;
// A draw yields 15 bits: 0 to kRandomDrawLimit - 1.
inline constexpr std::uint32_t kRandomDrawLimit = 32768;

// Advances the state one step and yields a value in 0..32767.
constexpr std::uint32_t random_draw(std::uint32_t& state) {
  constexpr std::uint32_t kMultiplier = 214013;
  constexpr std::uint32_t kIncrement = 2531011;
  state = state * kMultiplier + kIncrement;  // wraps modulo 2^32
  return (state >> 16) & (kRandomDrawLimit - 1);
}

}  // namespace qv7::script
