#pragma once
// The engine's fast multiplicative hash for maps keyed by its own indices
// (object, name and class indices). Maps keyed by outside text use std::hash.

#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace qv7::core {

inline constexpr std::uint64_t kFastHashMultiplier = 0x517cc1b727220a95ULL;

// Folds one word into the running hash: rotate by 5, mix in, multiply.
constexpr std::uint64_t fast_hash_add(std::uint64_t hash, std::uint64_t word) {
  return (std::rotl(hash, 5) ^ word) * kFastHashMultiplier;
}

struct FastHash {
  template <class T, class = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
  std::size_t operator()(T key) const {
    return static_cast<std::size_t>(fast_hash_add(0, static_cast<std::uint64_t>(key)));
  }
  template <class A, class B>
  std::size_t operator()(const std::pair<A, B>& key) const {
    return static_cast<std::size_t>(
        fast_hash_add(fast_hash_add(0, static_cast<std::uint64_t>(key.first)),
                      static_cast<std::uint64_t>(key.second)));
  }
};

}  // namespace qv7::core
