// The keyed hash of maps keyed by outside text: the one-call SipHash-1-3
// against the streaming hasher, what the keys change and what they must
// not, and where the keys come from.

#include "core/keyed_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/siphash.h"

namespace qv7::core {
namespace {

constexpr HashKeys kSomeKeys{0x0123456789abcdefULL, 0xfedcba9876543210ULL};
constexpr HashKeys kOtherKeys{0x1111111111111111ULL, 0x2222222222222222ULL};

std::uint64_t streamed_1_3(HashKeys keys, std::string_view text) {
  SipHasher hasher = sip_hasher_1_3(keys.key0, keys.key1);
  hasher.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return hasher.finish();
}

// Every length around a word's end, a long text, and bytes with the top bit
// set (which must not be sign-extended into the word).
TEST(KeyedHash, OneCallHashEqualsTheStreamingHasher) {
  const std::string bytes = "\xFF\x80 Package.Object_Name\xC3\x84\x01\x7F and a little more text";
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::string_view text = std::string_view(bytes).substr(0, length);
    EXPECT_EQ(SipHasher::hash_1_3(kSomeKeys.key0, kSomeKeys.key1, text), streamed_1_3(kSomeKeys, text))
        << length << " bytes";
  }
  EXPECT_EQ(SipHasher::hash_1_3(0, 0, ""), 0xd1fba762150c532cULL);  // the published empty-text value
}

TEST(KeyedHash, KeysChangeTheHashButNotWhatIsEqual) {
  const KeyedTextHash some(kSomeKeys);
  const KeyedTextHash other(kOtherKeys);
  const std::string text = "MyLevel.PlayerStart3";
  EXPECT_EQ(some(text), some(std::string_view(text)));
  EXPECT_EQ(some(text), some(text.c_str()));
  EXPECT_EQ(some(text), KeyedTextHash(kSomeKeys)(text));
  EXPECT_NE(some(text), other(text));
  EXPECT_NE(some(text), some("MyLevel.PlayerStart4"));
  // A text and a number: the number counts, and so does the text.
  EXPECT_NE(some(text, 0), some(text, 1));
  EXPECT_NE(some(text, 7), some("MyLevel.PlayerStart4", 7));
  EXPECT_NE(some(text, 7), other(text, 7));
}

TEST(KeyedHash, KeysAreDrawnOncePerProcessAndAnewForEachCache) {
  const HashKeys process = process_hash_keys();
  EXPECT_EQ(process_hash_keys(), process);
  EXPECT_NE(process, HashKeys{});
  EXPECT_EQ(KeyedTextHash().keys(), process);
  const HashKeys first = new_hash_keys();
  const HashKeys second = new_hash_keys();
  EXPECT_NE(first, second);
  EXPECT_NE(first, process);
}

TEST(KeyedHash, ATestCanFixTheKeysForAWhile) {
  const HashKeys random = process_hash_keys();
  HashKeys derived_first, derived_second;
  {
    const ScopedHashKeysForTest fixed(kSomeKeys);
    EXPECT_EQ(process_hash_keys(), kSomeKeys);
    EXPECT_EQ(KeyedTextHash().keys(), kSomeKeys);
    derived_first = new_hash_keys();
    derived_second = new_hash_keys();
    EXPECT_NE(derived_first, derived_second);
    EXPECT_NE(derived_first, kSomeKeys);
  }
  EXPECT_EQ(process_hash_keys(), random);
  // The same fixed keys derive the same sequence again.
  const ScopedHashKeysForTest again(kSomeKeys);
  EXPECT_EQ(new_hash_keys(), derived_first);
  EXPECT_EQ(new_hash_keys(), derived_second);
}

}  // namespace
}  // namespace qv7::core
