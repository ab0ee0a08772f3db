/*
 * Formats the survey's rows and gathers what its closing tables need. A row depends on one map's
 * result alone, while LevelsSummary adds up error kinds and missing natives map by map and is
 * printed once all maps have been added.
 */
#include "run/levels_report.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "core/duration_text.h"
#include "run/map_names.h"
#include "run/report_rows.h"

namespace qv7::run {
namespace {

constexpr std::size_t kErrorKindSummaryRows = 40;
constexpr std::string_view kPlayerYes = "yes";
constexpr std::string_view kPlayerNo = "NO ";  // as wide as "yes"

}  // namespace

std::vector<std::string> sorted_map_names(std::span<const std::filesystem::path> files) {
  std::vector<std::string> names = collect_map_names(files);
  std::stable_sort(names.begin(), names.end());
  return names;
}

// The widths are minimums: a short name is padded to 32 columns, a longer one is printed whole and
// pushes the rest of its row to the right.
std::string level_row(std::string_view map, const LevelResult& result) {
  return fmt::format("{:32} {:5} actors, player {}, {:4} errors, {:3} missing natives, {}\n", map,
                     result.actors, result.player ? kPlayerYes : kPlayerNo, result.error_lines,
                     result.missing_natives, core::duration_text(result.took));
}

std::string level_load_failed_row(std::string_view map, std::string_view error) {
  return fmt::format("{}: load failed: {}\n", map, error);
}

void LevelsSummary::add_map(std::span<const std::string> error_lines,
                            const std::map<std::string, std::uint64_t>& missing) {
  for (const std::string& line : error_lines) {
    const std::string_view kind = error_kind(line);
    // The map's std::less<> lets a view be looked up directly, so a string is built only for a
    // kind not seen before.
    auto it = error_kinds.find(kind);
    if (it == error_kinds.end()) it = error_kinds.emplace(std::string(kind), 0).first;
    ++it->second;
  }
  for (const auto& [name, calls] : missing) {
    NativeMisses& totals = missing_natives[name];
    totals.calls += calls;
    // Counts once per map, however many calls there were: 5 calls in one map and 2 in another give
    // 2 maps and 7 calls.
    ++totals.maps;
  }
}

void print_levels_summary(const LevelsSummary& summary, std::ostream& out) {
  out << "\nmissing natives (maps, calls):\n";
  std::vector<std::pair<std::string_view, NativeMisses>> natives(summary.missing_natives.begin(),
                                                                 summary.missing_natives.end());
  // The number of maps decides first and the calls only break ties, so a native missed in 3 maps
  // with 10 calls ranks above one missed in 2 maps with 900.
  sort_descending_stable(natives, [](const auto& row) {
    return std::make_pair(row.second.maps, row.second.calls);
  });
  for (const auto& [name, totals] : natives) {
    out << fmt::format("  {:3} {:8} {}\n", totals.maps, totals.calls, name);
  }

  out << "\nscript errors:\n";
  const auto kinds = rows_by_count(summary.error_kinds);
  for (std::size_t i = 0; i < kinds.size() && i < kErrorKindSummaryRows; ++i) {
    out << fmt::format("  {:6} {}\n", kinds[i].second, kinds[i].first);
  }
}

}  // namespace qv7::run
