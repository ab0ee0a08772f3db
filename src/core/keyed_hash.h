#pragma once
// KeyedTextHash: the hash of every map whose keys are texts that come from
// outside the program (package, object and file names, ini sections,
// configuration and localisation files, names from save games and scripts).
// Whoever writes such a file could otherwise pick texts that all fall into
// one bucket and turn every lookup into a linear search; with a secret key
// they cannot tell which texts collide.
//
// The hash is SipHash-1-3. A hash table never shows its hash values, so an
// attacker learns about collisions only through timing; one compression
// round per word and three to finish is the variant made for that use
// (SipHash-2-4, the conservative choice where outputs are seen, costs
// about one and a half times as much on a short name). Keys are drawn from std::random_device:
// once per process for ordinary maps, or anew for each cache that wants keys
// of its own.
//
// Because the keys change from run to run, so does the order in which such
// a map iterates: nothing that reaches output may follow it.
//
// Maps keyed by the engine's own indices, or by texts the engine itself
// spells, use the fast multiplicative hash (core/fast_hash.h) instead.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/fast_hash.h"
#include "core/siphash.h"

namespace qv7::core {

struct HashKeys {
  std::uint64_t key0 = 0;
  std::uint64_t key1 = 0;
  bool operator==(const HashKeys&) const = default;
};

// The keys of this process, drawn on first use.
HashKeys process_hash_keys();
// New keys on every call, for a cache that wants keys of its own.
HashKeys new_hash_keys();

// A test hook: while one lives, process_hash_keys() gives `keys` and
// new_hash_keys() gives keys derived from them in a fixed sequence, so that
// a test can run the same work under chosen keys. Only maps made while it
// lives use them. One at a time.
class ScopedHashKeysForTest {
 public:
  explicit ScopedHashKeysForTest(HashKeys keys);
  ~ScopedHashKeysForTest();
  ScopedHashKeysForTest(const ScopedHashKeysForTest&) = delete;
  ScopedHashKeysForTest& operator=(const ScopedHashKeysForTest&) = delete;
};

class KeyedTextHash {
 public:
  // Transparent, so that a map of std::string finds a std::string_view
  // without building a string.
  using is_transparent = void;

  KeyedTextHash() : keys_(process_hash_keys()) {}
  explicit KeyedTextHash(HashKeys keys) : keys_(keys) {}

  // Deliberately not noexcept: the standard library then keeps each node's
  // hash, so a rehash never hashes a text again and a lookup compares
  // hashes before it compares texts.
  std::size_t operator()(std::string_view text) const {
    return static_cast<std::size_t>(SipHasher::hash_1_3(keys_.key0, keys_.key1, text));
  }
  std::size_t operator()(const std::string& text) const { return (*this)(std::string_view(text)); }
  std::size_t operator()(const char* text) const { return (*this)(std::string_view(text)); }

  // A key made of a text and a number (an export index, a pixel size): the
  // text's keyed hash with the number folded in by the fast hash. The
  // secret is in the text's part; the fold keeps every number of one text
  // apart.
  std::size_t operator()(std::string_view text, std::uint64_t number) const {
    return static_cast<std::size_t>(fast_hash_add((*this)(text), number));
  }

  HashKeys keys() const { return keys_; }

 private:
  HashKeys keys_;
};

// The map and set of outside texts, with lookups by std::string_view.
template <class V>
using KeyedTextMap = std::unordered_map<std::string, V, KeyedTextHash, std::equal_to<>>;
using KeyedTextSet = std::unordered_set<std::string, KeyedTextHash, std::equal_to<>>;

}  // namespace qv7::core
