/*
 * Builds the script runtime's context and keeps its derived state in step. vm_new reads its
 * lookups from the database, moves the database into the Vm and then fills the registries. The
 * setters for tracing, profiling and the executor all end in update_call_limits, and registering a
 * native drops the cached lookups it could make stale. The rest is the narrow access layer for
 * natives: log lines under two caps, the object limit, text work and liveness checks.
 */
#include "script/vm.h"

#include <atomic>

#include <fmt/format.h>

#include "core/env.h"
#include "core/text.h"
#include "script/call.h"
#include "script/compile.h"
#include "script/eval.h"
#include "script/vm_access.h"

namespace qv7::script {
namespace {

std::optional<std::string> read_trace_filter() {
  std::optional<std::string> value = core::env_text(kTraceCallsSwitch);
  if (!value) return std::nullopt;
  return core::ascii_lower(*value);
}

}  // namespace

namespace {

// Counts from 1, so no Vm built here ever holds the field's default 0. Relaxed order is enough
// because only the uniqueness of each number matters, not its order against other memory.
std::uint64_t next_native_epoch() {
  static std::atomic<std::uint64_t> count{0};
  return count.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Vm::Vm(ClassDb database) : db(std::move(database)), native_epoch(next_native_epoch()) {
  update_call_limits();
}
Vm::~Vm() = default;
Vm::Vm(Vm&&) = default;
Vm& Vm::operator=(Vm&&) = default;

void Vm::set_trace_filter(std::optional<std::string> filter) {
  trace_filter_ = std::move(filter);
  update_call_limits();
}

void Vm::set_profiling(bool on) {
  profiling_ = on;
  update_call_limits();
}

void Vm::set_executor(Executor executor) {
  executor_ = executor;
  update_call_limits();
}

// A limit of 0 turns a shortcut off, since no unsigned depth is below it. With the tree walker and
// nothing watching, direct calls keep kMaxCallDepth while the quick path gets 0.
void Vm::update_call_limits() {
  const bool watched = trace_filter_.has_value() || profiling_;
  direct_call_limit_ = watched ? 0 : kMaxCallDepth;
  quick_path_limit_ = watched || executor_ == Executor::TreeWalker ? 0 : kMaxCallDepth;
}

Vm vm_new(ClassDb db) {
  // The index map and the Actor class must be taken from db before it is moved into the Vm below.
  NativeIndexMap native_index_map = build_native_index_map(db);
  const std::optional<EntryIndex> actor_class = db.find_class_by_name("Actor");
  Vm vm(std::move(db));
  vm.native_index_map = std::move(native_index_map);
  vm.actor_class = actor_class;
  vm.plain_natives = object_natives();
  // Goes through the setter so that a filter from the environment also lowers the call limits.
  vm.set_trace_filter(read_trace_filter());
  vm.and_and_function = find_function_entry_by_name(vm.db, "AndAnd_BoolBool");
  vm.or_or_function = find_function_entry_by_name(vm.db, "OrOr_BoolBool");
  register_vm_builtins(vm);
  return vm;
}

void register_native(Vm& vm, std::string_view full_name, NativeFn handler) {
  vm.native_cache.clear();
  // Emptying the cache covers only this Vm's own lookups; a handler remembered elsewhere together
  // with its epoch is invalidated by the new number.
  vm.native_epoch = next_native_epoch();
  native_map_insert(vm.plain_natives, native_key(full_name), handler);
}

void register_iterator_native(Vm& vm, std::string_view full_name, IteratorNativeFn handler) {
  native_map_insert(vm.iterator_natives, native_key(full_name), handler);
}

void register_override_native(Vm& vm, std::string_view full_name, NativeFn handler) {
  vm.override_cache.clear();
  native_map_insert(vm.override_natives, native_key(full_name), handler);
}

std::optional<EntryIndex> find_function_entry_by_name(const ClassDb& db, std::string_view text) {
  for (std::size_t i = 0; i < db.entries.size(); ++i) {
    const ClassDbEntry& e = db.entries[i];
    if (e.kind != EntryKind::Function) continue;
    if (core::ascii_iequals(db.name_text_or_bad(e.name), text)) return static_cast<EntryIndex>(i);
  }
  return std::nullopt;
}

SharedCode get_compiled_code(Vm& vm, EntryIndex entry) {
  return vm.compiled_code.get(vm.db, vm.native_index_map, entry);
}

// The narrow view the core natives use (script/vm_access.h).

NameTable& vm_names(Vm& vm) { return vm.db.names; }

std::uint32_t& vm_rng_state(Vm& vm) { return vm.rng_state; }

namespace {

// A line kept in the log: cut to core::kLogLineBytes and counted against
// the memory budget (never failing: a diagnostic is kept whatever the
// budget says, the caps bound them).
void keep_log_line(Vm& vm, std::string line) {
  core::cut_log_line(line);
  // Measured after the cut and before the move, which would leave nothing to measure. The sum is
  // the text's buffer, its terminator and the string object held by the vector.
  vm.script_log_charge.count(static_cast<std::int64_t>(line.capacity() + 1 + sizeof(std::string)));
  vm.script_log.push_back(std::move(line));
}

}  // namespace

void push_script_log(Vm& vm, std::string line) {
  if (vm.script_log.size() < Vm::kScriptLogCap) keep_log_line(vm, std::move(line));
}

bool vm_script_log_full(const Vm& vm) { return vm.script_log.size() >= Vm::kScriptLogCap; }

void push_script_log_uncapped(Vm& vm, std::string line) {
  if (vm.script_log.size() < Vm::kScriptLogNoticeCap) keep_log_line(vm, std::move(line));
}

bool room_for_script_object(Vm& vm, std::string_view what) {
  const std::size_t objects = vm.db.objects.size();
  if (objects < kScriptObjectLimit) return true;
  // Checked first so that a script retrying in a loop does not pay for formatting a line that
  // would be dropped.
  if (!vm_script_log_full(vm)) {
    push_script_log(vm, fmt::format("{} refused: {} objects (limit {})", what, objects, kScriptObjectLimit));
  }
  return false;
}

void charge_text_work(Vm& vm, std::size_t bytes) { vm.work.charge(text_work_units(bytes)); }

bool vm_object_live(Vm& vm, ObjId id) {
  // The bounds test must come first, because it keeps an index past the table's end from reaching
  // the lookup.
  return id.index < vm.db.objects.size() && !vm.db.objects.at(id).destroyed;
}

}  // namespace qv7::script
