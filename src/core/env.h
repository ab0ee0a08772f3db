#pragma once
// Debugging switches: environment variables named QV7_*. The syntax of
// their values is in core/switch_text.h.
//
// A switch is tested for presence (any value, even empty, switches it on)
// or read as text. Text that is not valid UTF-8 counts as absent. Fresh reads
// see the environment as it is now; cached reads keep the first answer for
// a name (present or absent) for the rest of the process, for switches
// tested on hot paths.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv7::core {

// Fresh reads.
bool env_present(std::string_view name);
std::optional<std::string> env_text(std::string_view name);

// Cached reads: the first answer for a name is kept for the process.
bool cached_env_present(std::string_view name);
std::optional<std::string> cached_env_text(std::string_view name);

// Numbers: the switch's text in the strict syntax of core/number_parse.h;
// nothing when the switch is unset, not valid text or not a number.
std::optional<std::uint32_t> env_u32(std::string_view name);
std::optional<std::int32_t> env_i32(std::string_view name);
std::optional<float> env_f32(std::string_view name);
std::optional<float> cached_env_f32(std::string_view name);

// Forgets every cached answer. For tests only.
void reset_env_cache();

// Counts the resets so far. A hot path may keep its own copy of a few
// cached answers and read them again when this number has changed, which
// costs one load per use instead of a locked lookup.
std::uint64_t env_cache_generation();

// A presence switch that a hot path tests: the cached answer, kept in the
// object and asked for again only after a reset, so a test costs two loads.
// Declared once per switch with static storage:
//
//   constinit core::CachedSwitch no_throttle_switch{"QV7_NO_FAR_THROTTLE"};
//   if (no_throttle_switch.present()) ...
class CachedSwitch {
 public:
  explicit constexpr CachedSwitch(std::string_view name) : name_(name) {}
  CachedSwitch(const CachedSwitch&) = delete;
  CachedSwitch& operator=(const CachedSwitch&) = delete;

  // cached_env_present of the name.
  bool present() const {
    if (read_at_.load(std::memory_order_acquire) != env_cache_generation() + 1) refresh();
    return present_.load(std::memory_order_relaxed);
  }
  std::string_view name() const { return name_; }
  // cached_env_text of the name; no lookup at all while it is absent.
  std::optional<std::string> text() const { return present() ? cached_env_text(name_) : std::nullopt; }
  // The text as a number, as env_u32 and env_f32 read it.
  std::optional<std::uint32_t> u32() const;
  std::optional<float> f32() const;

 private:
  void refresh() const;

  std::string_view name_;
  // The reset count, plus one, that the answer was read under; 0 before the
  // first read.
  mutable std::atomic<std::uint64_t> read_at_{0};
  mutable std::atomic<bool> present_{false};
};

// A count switch: an unsigned machine-word number (optional "+", digits
// only); unset, not text, or not such a number gives `fallback`.
std::size_t env_count(std::string_view name, std::size_t fallback);

}  // namespace qv7::core
