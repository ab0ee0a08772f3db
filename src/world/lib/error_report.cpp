/*
 * Error lines are grouped by the text after their first word, counted, and printed as a table
 * sorted by count.
 */
#include "world/lib/error_report.h"

#include <cstddef>
#include <cstdint>
#include <map>

#include <fmt/format.h>

#include "core/count_rows.h"
#include "world/lib/world.h"

namespace qv7::world {
namespace {

constexpr std::size_t kErrorKindRows = 25;

}  // namespace

std::string_view error_kind(std::string_view line) {
  const std::size_t space = line.find(' ');
  // "Guard3 Timer: runaway loop" counts under "Timer: runaway loop".
  return space == std::string_view::npos ? line : line.substr(space + 1);
}

void report_script_errors(std::span<const std::string> error_lines, std::ostream& out) {
  // The keys are views into error_lines, which must stay unchanged until the rows are printed.
  std::map<std::string_view, std::uint64_t> kinds;
  for (const std::string& line : error_lines) ++kinds[error_kind(line)];
  const auto rows = core::rows_by_count(kinds);
  out << fmt::format("{} script errors, {} kinds:\n", error_lines.size(), rows.size());
  // The heading counts all kinds, even those past the last row printed.
  for (std::size_t i = 0; i < rows.size() && i < kErrorKindRows; ++i) {
    out << fmt::format("  {:5} {}\n", rows[i].second, rows[i].first);
  }
}

void report_level_script_errors(const World& world, std::ostream& out) {
  if (!world.error_log.empty()) report_script_errors(world.error_log, out);
}

}  // namespace qv7::world
