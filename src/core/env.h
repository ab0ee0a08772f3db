#pragma once
// Debugging switches: environment variables named QV7_*.
//
// A switch is tested for presence (any value, even empty, switches it on)
// or read as text. Text that is not valid UTF-8 counts as absent. Fresh reads
// see the environment as it is now; cached reads keep the first answer for
// a name (present or absent) for the rest of the process, for switches
// tested on hot paths.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Switch value syntax.

// Pieces between the separators, exactly as written (no trimming); the empty
// text gives one empty piece and a trailing separator an empty last piece.
std::vector<std::string_view> split_list(std::string_view text, std::string_view separators);
inline std::vector<std::string_view> split_commas(std::string_view text) {
  return split_list(text, ",");
}
// Lists that accept either separator.
inline std::vector<std::string_view> split_commas_or_semicolons(std::string_view text) {
  return split_list(text, ",;");
}

struct SplitPair {
  std::string_view before;
  std::string_view after;
};
// Split at the first (or last) occurrence of `separator`; nothing when the
// text does not hold it.
std::optional<SplitPair> split_first(std::string_view text, char separator);
std::optional<SplitPair> split_last(std::string_view text, char separator);

// value@tick, split at the first at-sign, the tick an unsigned 32-bit number
// taken as written: nothing when the at-sign is missing or the tick does not
// parse.
struct AtTick {
  std::string_view value;
  std::uint32_t tick = 0;
};
std::optional<AtTick> parse_value_at_tick(std::string_view text);

}  // namespace qv7::core
