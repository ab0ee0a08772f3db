/*
 * Runs two checks over the script packages and prints what they find. One indexes all exports into
 * a class database and reports its counters, with one class's defaults on request. The other
 * compiles each entry that has a script, walks the resulting trees, and compares the native
 * functions they call with the registered ones. A CompileScan carries the findings from the walk
 * to the report: its two maps add up over the whole run, while its list of noted calls is worked
 * off and emptied after each compiled entry.
 */
#include "run/class_reports.h"

#include <algorithm>
#include <array>
#include <chrono>

#include <fmt/format.h>

#include "package/set.h"
#include "run/game_vm.h"
#include "run/report_rows.h"
#include "script/class_db.h"
#include "script/compile.h"
#include "script/native_registry.h"
#include "script/objects.h"
#include "script/property_type.h"
#include "script/value_debug.h"
#include "core/duration_text.h"

namespace qv7::run {
namespace {

using Clock = std::chrono::steady_clock;

// Indexed by the numeric value of EntryKind, so the order must follow that enum; a value past the
// end prints as "?".
constexpr std::array<std::string_view, 4> kKindWords = {"Class", "State", "Function", "Struct"};
// Caps the rows printed, not the count in the heading above them.
constexpr std::size_t kNativeRowLimit = 60;

std::string_view kind_word(script::EntryKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindWords.size() ? kKindWords[index] : "?";
}

// Prints one row per property record. The owner is looked up for each record, since it need not be
// the entry being printed, and an owner index out of range gives a placeholder instead of a
// lookup.
void print_class_defaults(const script::ClassDb& db, script::EntryIndex index, std::ostream& out) {
  const script::ClassDbEntry& entry = db.entry(index);
  out << fmt::format("\n{} ({}), {} slots\n", db.name_text_or_bad(entry.name), kind_word(entry.kind),
                     entry.slot_count);
  for (const script::PropertyRecord& record : entry.properties) {
    const std::string_view owner =
        record.owner < db.entry_count() ? db.name_text_or_bad(db.entry(record.owner).name)
                                        : std::string_view("<bad name>");
    // A slot outside the defaults would be a broken database; print Empty
    // rather than read past the end.
    const std::string value = record.slot < entry.defaults.size()
                                  ? script::debug_text(entry.defaults[record.slot])
                                  : script::debug_text(script::Value{});
    out << fmt::format("  {}.{} {}[{}] = {}\n", owner, db.name_text_or_bad(record.name),
                       script::debug_text(record.type), record.array_dim, value);
  }
}

}  // namespace

CommandOutcome cmd_classes(std::string_view folder, std::optional<std::string_view> class_name,
                           std::ostream& out, std::ostream& err) {
  auto packages = open_game_packages(folder, err);
  if (!packages.ok()) return std::move(packages).error();
  script::ClassDb db(*packages.value());

  // The clock starts after the packages are open, so the time covers indexing alone.
  const Clock::time_point start = Clock::now();
  script::index_all_exports(db);
  const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);

  const script::LoadStats& stats = db.stats;
  out << fmt::format("{} classes, {} structs/states/functions in all, {} properties, {} names, loaded in {}\n",
                     stats.classes_loaded, stats.entries_loaded, stats.properties_loaded,
                     db.names.size(), core::duration_text(took));
  out << fmt::format(
      "defaults: {} tags applied, {} for unknown properties, {} not matching their property, {} "
      "unresolved objects\n",
      stats.tags_applied, stats.tags_unknown, stats.tags_mismatched, stats.objects_unresolved);
  for (const std::string& note : db.load_notes) out << "  " << note << '\n';

  if (class_name) {
    const std::optional<script::EntryIndex> index = db.find_class_by_name(*class_name);
    // The totals and notes are already printed when an unknown class name ends the command with an
    // error.
    if (!index) return CommandError{"no such class"};
    print_class_defaults(db, *index, out);
  }
  return tag_problems_exit_code(stats);
}

// Unresolved objects appear in the report but do not affect the code: 5 of them with no unknown or
// mismatched tags still give 0.
std::uint32_t tag_problems_exit_code(const script::LoadStats& stats) {
  return stats.tags_unknown != 0 || stats.tags_mismatched != 0 ? 1u : 0u;
}

// Visits a node before its children. After a call is noted its operands are walked too, so a call
// nested in an argument is also found. Node kinds not named here add nothing themselves, but their
// children are still visited.
void scan_ir_node(const script::IrNode& node, CompileScan& scan) {
  namespace ir = script::ir;
  if (const auto* call = node.get_if<ir::Final>()) {
    scan.calls_noted.push_back(call->function.index);
  } else if (const auto* native = node.get_if<ir::Native>()) {
    if (native->declaration) {
      // Whether a declared native is registered can't be told without the Vm, so the index is only
      // noted and cmd_compile decides.
      scan.calls_noted.push_back(native->declaration->index);
    } else {
      // With no declaration there is no function name to look up, so it is counted at once under
      // its number: index 300 becomes "native #300 (no declaration)".
      ++scan.unimplemented_natives[fmt::format("native #{} (no declaration)", native->index)];
    }
  } else if (const auto* unsupported = node.get_if<ir::Unsupported>()) {
    ++scan.unsupported_opcodes[unsupported->opcode];
  } else if (node.is<ir::DelegateCall>()) {
    // A delegate's target is only known when it runs; its operands are
    // not walked.
    return;
  }
  script::for_each_child(node, [&](const script::IrNode& child) { scan_ir_node(child, scan); });
}

// The key is built from the function's full name, the same form in which both tables are searched.
bool native_is_registered(const script::Vm& vm, script::EntryIndex entry) {
  const std::string key = script::native_key(script::function_full_name(vm.db, entry));
  return vm.plain_natives.contains(key) || vm.iterator_natives.contains(key);
}

std::string opcode_map_text(const std::map<std::uint8_t, std::uint64_t>& opcodes) {
  std::string text = "{";
  for (const auto& [opcode, count] : opcodes) {
    // The text starts as "{", so a length over 1 means that a pair has been written and a comma is
    // due.
    if (text.size() > 1) text += ", ";
    text += fmt::format("{}: {}", opcode, count);
  }
  text += "}";
  return text;
}

CommandOutcome cmd_compile(std::string_view folder, std::ostream& out, std::ostream& err) {
  core::Result<GameVm, CommandError> game = load_game_vm(folder, err);
  if (!game.ok()) return std::move(game).error();
  script::Vm& vm = game.value().vm;

  const Clock::time_point start = Clock::now();
  CompileScan scan;
  std::uint64_t statements = 0;
  // Compiling may load more entries, so the count is read every round.
  for (script::EntryIndex index = 0; index < vm.db.entry_count(); ++index) {
    if (vm.db.entry(index).script->empty()) continue;
    const script::SharedCode code = vm.compiled_code.get(vm.db, vm.native_index_map, index);
    statements += code->size();
    for (const script::IrNode& statement : code->statements) scan_ir_node(statement, scan);
    for (script::EntryIndex called : scan.calls_noted) {
      // An index beyond the database is skipped, as looking it up would read past the entries.
      if (called >= vm.db.entry_count()) continue;
      // Calls to script functions drop out here. Repeated calls stay in the list, so three calls
      // to one unregistered native add 3: the count is of call sites, not callers.
      if (vm.db.entry(called).is_native_function() && !native_is_registered(vm, called)) {
        ++scan.unimplemented_natives[script::function_full_name(vm.db, called)];
      }
    }
    // Without this, the calls of one entry would be counted again for each later entry with a
    // script.
    scan.calls_noted.clear();
  }
  const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);

  out << fmt::format("compiled {} statements in {}\n", statements, core::duration_text(took));
  out << "unsupported opcodes: " << opcode_map_text(scan.unsupported_opcodes) << '\n';
  const auto rows = rows_by_count(scan.unimplemented_natives);
  out << fmt::format("{} natives called but not implemented (call sites):\n", rows.size());
  for (std::size_t i = 0; i < rows.size() && i < kNativeRowLimit; ++i) {
    out << fmt::format("  {:5} {}\n", rows[i].second, rows[i].first);
  }
  // vm refers into game, so everything that reads it has to come before this line.
  finish_game(std::move(game).value());
  // Unsupported opcodes and unregistered natives are findings to report; they do not change the
  // exit code.
  return std::uint32_t{0};
}

}  // namespace qv7::run
