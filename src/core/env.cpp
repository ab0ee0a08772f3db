/*
 * Reads environment variables, either fresh or through a process-wide map behind a mutex. The map
 * keeps the raw bytes; the UTF-8 check and the number parsing run again on each read, after the
 * lookup. A reset empties the map and raises a generation count, which tells each CachedSwitch
 * that its own copy of the answer is stale.
 */
#include "core/env.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/number_parse.h"
#include "core/text.h"

namespace qv7::core {
namespace {

// The raw value of a variable: nothing when unset; set values keep their
// bytes whatever their encoding, so that presence tests see them.
std::optional<std::string> raw_env(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> valid_text(std::optional<std::string> raw) {
  if (!raw || !is_valid_utf8(*raw)) return std::nullopt;
  return raw;
}

struct EnvCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::optional<std::string>> values;
};

// Built on first use, so a lookup made while other static objects are being initialised still
// finds a working map.
EnvCache& env_cache() {
  static EnvCache cache;
  return cache;
}

std::atomic<std::uint64_t> env_generation{0};

std::optional<std::string> cached_raw_env(std::string_view name) {
  EnvCache& cache = env_cache();
  std::lock_guard lock(cache.mutex);
  const std::string key(name);
  auto it = cache.values.find(key);
  // An unset variable is stored too, as an empty optional, so it is not asked for again.
  if (it == cache.values.end()) it = cache.values.emplace(key, raw_env(name)).first;
  return it->second;
}

}  // namespace

bool env_present(std::string_view name) { return raw_env(name).has_value(); }

std::optional<std::string> env_text(std::string_view name) { return valid_text(raw_env(name)); }

bool cached_env_present(std::string_view name) { return cached_raw_env(name).has_value(); }

std::optional<std::string> cached_env_text(std::string_view name) {
  return valid_text(cached_raw_env(name));
}

std::optional<std::uint32_t> env_u32(std::string_view name) {
  const auto text = env_text(name);
  return text ? parse_u32(*text) : std::nullopt;
}

std::optional<std::int32_t> env_i32(std::string_view name) {
  const auto text = env_text(name);
  return text ? parse_i32(*text) : std::nullopt;
}

std::optional<float> env_f32(std::string_view name) {
  const auto text = env_text(name);
  return text ? parse_f32(*text) : std::nullopt;
}

std::size_t env_count(std::string_view name, std::size_t fallback) {
  const auto text = env_text(name);
  if (!text) return fallback;
  return parse_usize(*text).value_or(fallback);
}

std::optional<float> cached_env_f32(std::string_view name) {
  const auto text = cached_env_text(name);
  return text ? parse_f32(*text) : std::nullopt;
}

void reset_env_cache() {
  EnvCache& cache = env_cache();
  std::lock_guard lock(cache.mutex);
  cache.values.clear();
  // Raised under the lock and after the clear: a refresh that already sees the new count can only
  // take the lock later, and so cannot meet an old answer.
  env_generation.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t env_cache_generation() { return env_generation.load(std::memory_order_relaxed); }

std::optional<std::uint32_t> CachedSwitch::u32() const {
  const std::optional<std::string> value = text();
  return value ? parse_u32(*value) : std::nullopt;
}

std::optional<float> CachedSwitch::f32() const {
  const std::optional<std::string> value = text();
  return value ? parse_f32(*value) : std::nullopt;
}

void CachedSwitch::refresh() const {
  // The count is taken first: a reset during the read makes the next test
  // read again rather than keep an answer from before it.
  const std::uint64_t generation = env_cache_generation();
  present_.store(cached_env_present(name_), std::memory_order_relaxed);
  // Stored last, with release, to pair with the acquire load in present(): a thread that sees this
  // mark also sees the answer stored before it. Under generation 0 the mark is 1.
  read_at_.store(generation + 1, std::memory_order_release);
}

}  // namespace qv7::core
