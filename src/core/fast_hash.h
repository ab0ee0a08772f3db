#pragma once
// The engine's fast multiplicative hash for maps keyed by its own indices
// (object, name and class indices). Maps keyed by outside text use the keyed
// hash (core/keyed_hash.h).

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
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

// Text folded into the running hash: its bytes eight at a time (the last
// few one by one), then one 0xFF byte, which no UTF-8 text holds, so that a
// text ends unambiguously inside a longer key.
inline std::uint64_t fast_hash_text(std::uint64_t hash, std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    hash = fast_hash_add(hash, word);
  }
  for (; at < text.size(); ++at) hash = fast_hash_add(hash, static_cast<unsigned char>(text[at]));
  return fast_hash_add(hash, 0xFF);
}

// The fast hash for maps keyed by short texts the engine itself spells (the
// property names its own code asks for), which are looked up by string_view
// without a copy. Texts from outside take the keyed hash instead.
struct FastTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return static_cast<std::size_t>(fast_hash_text(0, text));
  }
  std::size_t operator()(const std::string& text) const { return (*this)(std::string_view(text)); }
  std::size_t operator()(const char* text) const { return (*this)(std::string_view(text)); }
};

}  // namespace qv7::core
