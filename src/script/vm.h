#pragma once
// Vm: the script runtime's context. It owns the class database with its
// object table, the registries of natives, the caches of the call
// machinery, the bookkeeping of object states, the script log, the random
// generator, the profiling counters and, once a level is loaded, the world
// (in `host`). Every native, every world function and every step of the
// interpreter receives it by mutable reference.
//
//   ClassDb db(packages);
//   index_all_exports(db);
//   Vm vm = vm_new(std::move(db));
//   register_native(vm, "Actor.Spawn", &spawn);   // any letter case
//
// Single-threaded.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/fast_hash.h"
#include "script/class_db.h"
#include "script/compiled_code_cache.h"
#include "script/core_operators.h"
#include "script/host_slot.h"
#include "script/ids.h"
#include "script/locals_stack.h"
#include "script/memory_budget.h"
#include "script/native_fn.h"
#include "script/native_registry.h"
#include "script/random.h"
#include "script/state.h"
#include "script/work_budget.h"

namespace qv7::script {

// Defined with the call machinery (script/call.h); the Vm only caches them.
struct FunctionSignature;

// Time spent in one native while profiling.
struct NativeTiming {
  std::uint64_t calls = 0;
  std::chrono::nanoseconds total{0};
};

// Where an object's state code continues.
struct ResumePoint {
  EntryIndex entry = 0;
  std::uint32_t statement = 0;
};

// The outcome of looking a function entry's native up: empty when not looked
// up yet; a null handler when the lookup found nothing.
using NativeLookup = std::optional<NativeFn>;

struct FunctionCacheKeyHash {
  std::size_t operator()(const std::pair<EntryIndex, Name>& key) const {
    return core::FastHash{}(std::pair<EntryIndex, std::uint32_t>(key.first, key.second.index));
  }
};

// How compiled bodies run: the lowered form's instructions, or every
// statement through the evaluator's walk over its nodes, kept as the
// reference the instructions are checked against.
enum class Executor : std::uint8_t { Lowered, TreeWalker };

class Vm {
 public:
  // Lines beyond this many are dropped from the script log.
  static constexpr std::size_t kScriptLogCap = 200000;
  // The engine's notices go past kScriptLogCap, but not past this many
  // lines: a script that makes one in an endless loop (a watched class's
  // SetTimer, say) would otherwise grow the log until memory runs out. As
  // many lines again as the ordinary cap keeps every notice of a real run
  // (a level writes a few hundred lines).
  static constexpr std::size_t kScriptLogNoticeCap = 2 * kScriptLogCap;

  // Use vm_new, which fills the registries and lookups. Made, moved and
  // destroyed out of line: every file that includes this header would
  // otherwise compile the code for all of the members below.
  explicit Vm(ClassDb database);
  ~Vm();
  Vm(Vm&&);
  Vm& operator=(Vm&&);
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;

  ClassDb db;

  // Registries, keyed by lower-cased full name.
  PlainNativeMap plain_natives;
  IteratorNativeMap iterator_natives;
  PlainNativeMap override_natives;

  // Per function entry, indexed by entry index.
  std::vector<NativeLookup> native_cache;
  // Taken anew, from a count shared by every Vm, whenever a plain native is
  // registered: a handler remembered with the value it was found under is
  // still the registered one while the value stays, and never holds for
  // another Vm.
  std::uint64_t native_epoch = 0;
  std::vector<NativeLookup> override_cache;
  std::vector<OperatorLookup> operator_cache;
  std::vector<std::shared_ptr<const FunctionSignature>> signature_cache;
  CompiledCodeCache compiled_code;

  // The function that declares each native index (the lowest entry wins).
  NativeIndexMap native_index_map;
  // Calls of these evaluate their second operand only when needed.
  std::optional<EntryIndex> and_and_function;
  std::optional<EntryIndex> or_or_function;
  // Placed actors are never instantiated from packages.
  std::optional<EntryIndex> actor_class;

  // Object states.
  std::unordered_map<ObjId, LatentWait, IdHash> latent_waits;
  std::unordered_map<ObjId, ResumePoint, IdHash> resume_points;
  std::unordered_set<ObjId, IdHash> state_changed;
  std::unordered_map<ObjId, std::optional<EntryIndex>, IdHash> last_states;
  std::unordered_map<EntryIndex, bool, core::FastHash> empty_functions;
  std::unordered_map<std::pair<EntryIndex, Name>, std::optional<EntryIndex>, FunctionCacheKeyHash>
      function_cache;

  // dispatch_event's latest answers for texts that are not fixed: the
  // event's name for its text, and a few handlers keyed by the receiver's
  // state, class and the event's name (entries never change after loading,
  // so an answer holds while its key matches).
  struct EventLookup {
    bool filled = false;
    Name name;
    std::optional<EntryIndex> state;
    std::optional<EntryIndex> cls;
    std::optional<EntryIndex> handler;
  };
  static constexpr std::size_t kEventLookups = 64;
  std::array<EventLookup, kEventLookups> event_lookups{};
  // Per fixed event text and state or class, the handler found along its
  // chain (script/state.cpp says how the answers are kept).
  FixedEntryMemo event_handlers;
  std::string last_event_text;
  Name last_event_name;

  // What watches or reroutes calls: the call trace (lower-cased; an empty
  // filter matches every call), profiling, and the executor. Changed only
  // through the setters, which keep the call limits below in step.
  const std::optional<std::string>& trace_filter() const { return trace_filter_; }
  bool profiling() const { return profiling_; }
  Executor executor() const { return executor_; }
  void set_trace_filter(std::optional<std::string> filter);
  void set_profiling(bool on);
  void set_executor(Executor executor);

  // The call depth below which a call may skip call_function's watch (no
  // trace, no profiling): the depth limit itself while nothing watches,
  // else 0, so that one comparison with the depth answers both.
  std::uint32_t direct_call_limit() const { return direct_call_limit_; }
  // The same for a body's quick path, which the reference executor never
  // takes either.
  std::uint32_t quick_path_limit() const { return quick_path_limit_; }

  // Execution counters.
  std::uint32_t call_depth = 0;
  std::uint64_t statements_executed = 0;
  std::uint64_t current_statement = 0;
  std::uint32_t current_offset = 0;
  // The work meter's bucket (script/work_budget.h).
  WorkMeter work;

  // Diagnostics. Append through push_script_log (script/vm_access.h),
  // which cuts long lines and charges what the log keeps.
  std::vector<std::string> script_log;
  ScriptMemoryCharge script_log_charge;
  bool trace_states = false;
  std::unordered_map<EntryIndex, std::uint64_t, core::FastHash> statement_counts;
  std::unordered_map<EntryIndex, NativeTiming, core::FastHash> native_timings;
  bool count_missing_natives = false;
  std::map<std::string, std::uint64_t> missing_natives;

  std::uint32_t rng_state = kRandomSeed;

  // The running world once a level is loaded.
  HostSlot host;

  // The windows of the running bodies' locals (script/call_internal.h).
  LocalsStack locals_stack;

 private:
  void update_call_limits();

  std::optional<std::string> trace_filter_;
  bool profiling_ = false;
  Executor executor_ = Executor::Lowered;
  std::uint32_t direct_call_limit_ = 0;
  std::uint32_t quick_path_limit_ = 0;
};

// The switch whose value filters the call trace.
inline constexpr std::string_view kTraceCallsSwitch = "QV7_TRACE_CALLS";

// A context over the database: the native-index map, the Actor class, the
// core natives, the trace filter, the AndAnd/OrOr lookups and the built-ins.
// Never fails; whatever the database lacks leaves its field none.
Vm vm_new(ClassDb db);

// Registration lower-cases the ASCII letters of the full name; a later
// registration of the same key replaces the earlier handler in that registry
// only. register_native and register_override_native empty their per-entry
// cache so that every function looks its native up again.
void register_native(Vm& vm, std::string_view full_name, NativeFn handler);
void register_iterator_native(Vm& vm, std::string_view full_name, IteratorNativeFn handler);
void register_override_native(Vm& vm, std::string_view full_name, NativeFn handler);

// The runtime's own natives (state changes and waits), registered after the
// core natives.
void register_vm_builtins(Vm& vm);

// The first Function entry, in index order, whose name equals `text`
// ignoring ASCII case; a name outside the name table compares as
// "<bad name>".
std::optional<EntryIndex> find_function_entry_by_name(const ClassDb& db, std::string_view text);

}  // namespace qv7::script
