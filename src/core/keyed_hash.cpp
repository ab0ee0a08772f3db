#include "core/keyed_hash.h"

#include <chrono>
#include <optional>
#include <random>

#include "core/fatal.h"

namespace qv7::core {
namespace {

constexpr unsigned kRandomBits = 32;  // what one std::random_device draw gives

std::uint64_t draw_word(std::random_device& device) {
  const std::uint64_t high = device();
  return (high << kRandomBits) | device();
}

// Keys from the system's random source. Should it be missing, a clock and
// an address still give keys no input file can know in advance.
HashKeys draw_keys() {
  try {
    std::random_device device;
    const std::uint64_t key0 = draw_word(device);
    return HashKeys{key0, draw_word(device)};
  } catch (...) {
    static int anchor = 0;
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return HashKeys{fast_hash_add(ticks, reinterpret_cast<std::uintptr_t>(&anchor)),
                    fast_hash_add(ticks, ticks >> kRandomBits)};
  }
}

// The keys a live ScopedHashKeysForTest set, and how many new_hash_keys()
// has derived from them.
struct TestKeys {
  HashKeys keys;
  std::uint64_t derived = 0;
};
std::optional<TestKeys>& test_keys() {
  static std::optional<TestKeys> keys;
  return keys;
}

}  // namespace

HashKeys process_hash_keys() {
  if (const std::optional<TestKeys>& fixed = test_keys()) return fixed->keys;
  static const HashKeys keys = draw_keys();
  return keys;
}

HashKeys new_hash_keys() {
  if (std::optional<TestKeys>& fixed = test_keys()) {
    const std::uint64_t n = ++fixed->derived;
    return HashKeys{fast_hash_add(fixed->keys.key0, n), fast_hash_add(fixed->keys.key1, n)};
  }
  return draw_keys();
}

ScopedHashKeysForTest::ScopedHashKeysForTest(HashKeys keys) {
  if (test_keys()) fatal("hash keys for a test are already fixed");
  test_keys() = TestKeys{keys};
}

ScopedHashKeysForTest::~ScopedHashKeysForTest() { test_keys().reset(); }

}  // namespace qv7::core
