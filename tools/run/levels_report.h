#pragma once
// The text of `levels`: one row per map and the two summaries over all maps
// (missing natives, script errors), kept apart from the loading so that the
// command only has to feed them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv7::run {

// The maps among the set's files, sorted stably by name bytes (upper-case
// letters before lower-case ones).
std::vector<std::string> sorted_map_names(std::span<const std::filesystem::path> files);

// What one map's run left, read after its ticks.
struct LevelResult {
  std::size_t actors = 0;
  bool player = false;
  std::size_t error_lines = 0;
  std::size_t missing_natives = 0;
  std::chrono::nanoseconds took{0};
};

std::string level_row(std::string_view map, const LevelResult& result);
std::string level_load_failed_row(std::string_view map, std::string_view error);

struct NativeMisses {
  std::uint64_t calls = 0;
  std::uint64_t maps = 0;
};

// The two tables across maps, ordered by text.
struct LevelsSummary {
  std::map<std::string, NativeMisses> missing_natives;
  std::map<std::string, std::uint64_t, std::less<>> error_kinds;

  // One map's error-log lines and the natives its runtime recorded as
  // called without an implementation (full name to calls).
  void add_map(std::span<const std::string> error_lines,
               const std::map<std::string, std::uint64_t>& missing);
};

// Both headings always, each after a blank line; every native row, the
// first 40 error kinds.
void print_levels_summary(const LevelsSummary& summary, std::ostream& out);

}  // namespace qv7::run
