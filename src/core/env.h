#pragma once
// Debugging switches: environment variables named QV7_*. The syntax of
// their values is in core/switch_text.h.
//
// A switch is tested for presence (any value, even empty, switches it on)
// or read as text. Text that is not valid UTF-8 counts as absent. Fresh reads
// see the environment as it is now; cached reads keep the first answer for
// a name (present or absent) for the rest of the process, for switches
// tested on hot paths.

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

// A count switch: an unsigned machine-word number (optional "+", digits
// only); unset, not text, or not such a number gives `fallback`.
std::size_t env_count(std::string_view name, std::size_t fallback);

}  // namespace qv7::core
