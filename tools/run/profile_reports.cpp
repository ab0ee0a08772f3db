/*
 * Prints the counters and timings that the VM and the world gathered during a run, as ranked lists
 * cut to a number of rows. The tables are first put into a fixed order and then sorted by count or
 * time with a stable sort, so rows with equal values come out in the same order each time. The two
 * profile reports print nothing unless profiling is on; the natives and log reports always print
 * at least their heading.
 */
#include "run/profile_reports.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "core/duration_text.h"
#include "core/env.h"
#include "run/report_rows.h"
#include "script/objects.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::run {
namespace {

constexpr std::size_t kMissingNativeRows = 40;
constexpr std::size_t kPhaseClassRows = 25;
constexpr std::size_t kNativeTimeRows = 15;
// The limit for both the function list and the log list when their switches give no number of
// their own.
constexpr std::size_t kDefaultCountRows = 20;
constexpr std::string_view kStateLinePrefix = "state:";

// A hash table's (entry, value) pairs in ascending entry order, ready for
// the stable sort.
template <class Table>
std::vector<std::pair<script::EntryIndex, typename Table::mapped_type>> rows_by_entry(
    const Table& table) {
  // A hash table's own order is unspecified. After this sort, entries 7 and 3 with equal counts
  // print as 3, then 7, whatever order the table held them in.
  std::vector<std::pair<script::EntryIndex, typename Table::mapped_type>> rows(table.begin(),
                                                                               table.end());
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return rows;
}

}  // namespace

void report_unimplemented_natives(const script::Vm& vm, std::ostream& out) {
  const auto rows = rows_by_count(vm.missing_natives);
  // The number counts every distinct native, though at most 40 of them are listed below it.
  out << fmt::format("{} unimplemented natives hit:\n", rows.size());
  for (std::size_t i = 0; i < rows.size() && i < kMissingNativeRows; ++i) {
    out << fmt::format("  {:7} {}\n", rows[i].second, rows[i].first);
  }
}

void report_tick_profile(script::Vm& vm, std::ostream& out) {
  if (!core::env_present(kTickProfileSwitch)) return;
  const world::World& world = world::world_of(vm);
  // The class table is ordered by phase name, then class entry.
  std::vector<std::pair<const world::ClassProfile::key_type*, world::ClassProfileEntry>> rows;
  // Keeps pointers to the map's keys so that the phase names are not copied; the map must not
  // change before the rows are printed.
  for (const auto& [key, entry] : world.class_profile) rows.emplace_back(&key, entry);
  sort_descending_stable(rows, [](const auto& row) { return row.second.total; });
  // The number in this heading is plain text and has to be changed together with kPhaseClassRows.
  out << "time per phase and class (top 25):\n";
  for (std::size_t i = 0; i < rows.size() && i < kPhaseClassRows; ++i) {
    const auto& [phase, class_entry] = *rows[i].first;
    out << fmt::format("  {:>9.1f} ms {:>7} calls {}: {}\n", core::duration_ms(rows[i].second.total),
                       rows[i].second.count, phase, script::class_entry_name(vm.db, class_entry));
  }
  out << "time per tick phase:\n";
  // Printed whole and in the table's own order, not ranked by time.
  for (const auto& [phase, total] : world.tick_profile) {
    out << fmt::format("  {:>10.1f} ms {}\n", core::duration_ms(total), phase);
  }
}

void report_runtime_profile(const script::Vm& vm, std::ostream& out) {
  if (!vm.profiling()) return;
  auto natives = rows_by_entry(vm.native_timings);
  sort_descending_stable(natives, [](const auto& row) { return row.second.total; });
  out << "time per native:\n";
  for (std::size_t i = 0; i < natives.size() && i < kNativeTimeRows; ++i) {
    out << fmt::format("  {:>10.1f} ms {:9} calls {}\n", core::duration_ms(natives[i].second.total),
                       natives[i].second.calls, script::function_full_name(vm.db, natives[i].first));
  }

  auto statements = rows_by_entry(vm.statement_counts);
  sort_descending_stable(statements, [](const auto& row) { return row.second; });
  out << "statements per function:\n";
  // The profile switch can carry the number of functions to list; the list of natives above keeps
  // its fixed limit.
  const std::size_t limit = core::env_count(kProfileSwitch, kDefaultCountRows);
  for (std::size_t i = 0; i < statements.size() && i < limit; ++i) {
    out << fmt::format("  {:10} {}\n", statements[i].second,
                       script::function_full_name(vm.db, statements[i].first));
  }
}

// Equal lines are counted together and listed in text order, not in the order they were logged. A
// log of b, a, b gives 3 lines, 2 distinct, then a with 1 and b with 2.
void report_log_lines(const script::Vm& vm, std::ostream& out) {
  // Borrows the log's texts: the log may be very long.
  std::map<std::string_view, std::uint64_t> distinct;
  for (const std::string& line : vm.script_log) ++distinct[line];
  out << fmt::format("{} log lines ({} distinct); first ones:\n", vm.script_log.size(),
                     distinct.size());
  if (vm.trace_states) {
    // State lines are printed in logged order, repeats included and without a limit; they are
    // counted in the list below as well.
    for (const std::string& line : vm.script_log) {
      if (line.starts_with(kStateLinePrefix)) out << "  " << line << '\n';
    }
  }
  const std::size_t limit = core::env_count(kLogLinesSwitch, kDefaultCountRows);
  std::size_t printed = 0;
  for (const auto& [line, count] : distinct) {
    // Compared before counting up, so a limit of 0 prints no line and a limit of 2 stops at the
    // third.
    if (printed++ == limit) break;
    out << fmt::format("  {:5} {}\n", count, line);
  }
}

}  // namespace qv7::run
