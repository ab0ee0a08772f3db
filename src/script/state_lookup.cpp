// Finding functions, states and labels by name: the lookups behind virtual
// calls, events and state changes. Entries never change after loading, so
// answers (misses included) are cached for the life of the Vm.

#include "core/fatal.h"
#include "script/call.h"
#include "script/eval.h"
#include "script/eval_internal.h"
#include "script/ir_node.h"
#include "script/state.h"
#include "script/vm.h"

namespace qv7::script {
namespace {

// A label is looked for in the state and at most this many of its parents.
constexpr int kLabelSearchDepth = 32;

bool statement_does_nothing(const IrNode& node) {
  switch (node.kind()) {
    case IrKind::Nothing:
    case IrKind::EndParms:
    case IrKind::ReturnNothing:
      return true;
    case IrKind::Return:
      return node.as<ir::Return>().value->is<ir::Nothing>();
    default:
      return false;
  }
}

}  // namespace

std::optional<EntryIndex> find_function_in_chain(Vm& vm, EntryIndex start, Name name) {
  const std::pair<EntryIndex, Name> key{start, name};
  if (auto hit = vm.function_cache.find(key); hit != vm.function_cache.end()) return hit->second;
  std::optional<EntryIndex> answer;
  // The chain is acyclic by construction (class loading stops cycles); the
  // bound only guards against a broken database.
  std::optional<EntryIndex> cursor = start;
  for (std::size_t steps = 0; cursor && steps <= vm.db.entries.size(); ++steps) {
    const ClassDbEntry& entry = vm.db.entries.at(*cursor);
    if (auto f = entry.functions.find(name); f != entry.functions.end()) {
      answer = f->second;
      break;
    }
    cursor = entry.super_entry;
  }
  vm.function_cache.emplace(key, answer);
  return answer;
}

std::optional<EntryIndex> find_object_function(Vm& vm, std::optional<ObjId> object,
                                               std::optional<EntryIndex> class_entry, Name name) {
  if (!object) {
    if (class_entry) return find_function_in_chain(vm, *class_entry, name);
    return std::nullopt;
  }
  const ScriptObject& record = vm.db.objects.at(*object);
  if (std::optional<EntryIndex> state = record.live_state()) {
    if (auto f = find_function_in_chain(vm, *state, name)) return f;
  }
  if (class_entry) return find_function_in_chain(vm, *class_entry, name);
  std::optional<EntryIndex> cls = record.class_entry;
  if (!cls) cls = record.class_entry_payload();
  if (!cls) return std::nullopt;
  return find_function_in_chain(vm, *cls, name);
}

bool is_empty_function(Vm& vm, EntryIndex function) {
  // Every event raised asks this first: the answer sits in the signature,
  // which is one index away, before the map that keeps it too.
  const FunctionSignature& sig = signature_of(vm, function);
  if (sig.empty_body >= 0) return sig.empty_body == 1;
  if (auto hit = vm.empty_functions.find(function); hit != vm.empty_functions.end()) {
    sig.empty_body = hit->second ? 1 : 0;
    return hit->second;
  }
  bool empty = false;
  if (!vm.db.entries.at(function).is_native_function()) {
    SharedCode code = get_compiled_code(vm, function);
    empty = true;
    for (const IrNode& statement : code->statements) {
      if (!statement_does_nothing(statement)) {
        empty = false;
        break;
      }
    }
  }
  vm.empty_functions.emplace(function, empty);
  sig.empty_body = empty ? 1 : 0;
  return empty;
}

std::optional<EntryIndex> find_state(Vm& vm, EntryIndex class_entry, Name name) {
  std::optional<EntryIndex> cursor = class_entry;
  for (std::size_t steps = 0; cursor && steps <= vm.db.entries.size(); ++steps) {
    const ClassDbEntry& entry = vm.db.entries.at(*cursor);
    if (auto s = entry.states.find(name); s != entry.states.end()) return s->second;
    cursor = entry.super_entry;
  }
  return std::nullopt;
}

std::optional<EntryIndex> find_auto_state(Vm& vm, EntryIndex class_entry) {
  std::optional<EntryIndex> cursor = class_entry;
  for (std::size_t steps = 0; cursor && steps <= vm.db.entries.size(); ++steps) {
    const ClassDbEntry& entry = vm.db.entries.at(*cursor);
    // Entries are made in export order, so the lowest index is the state
    // declared first: runs do not depend on the map's iteration order.
    std::optional<EntryIndex> first;
    for (const auto& [state_name, state] : entry.states) {
      if ((vm.db.entries.at(state).state_flags & kStateFlagAuto) == 0) continue;
      if (!first || state < *first) first = state;
    }
    if (first) return first;
    cursor = entry.super_entry;
  }
  return std::nullopt;
}

std::optional<std::pair<EntryIndex, StatementIndex>> find_label(Vm& vm, EntryIndex state,
                                                                Name label) {
  std::optional<EntryIndex> cursor = state;
  for (int searched = 0; cursor && searched < kLabelSearchDepth; ++searched) {
    SharedCode code = get_compiled_code(vm, *cursor);
    if (auto hit = code->labels.find(label); hit != code->labels.end()) {
      return std::pair{*cursor, hit->second};
    }
    cursor = vm.db.entries.at(*cursor).super_entry;
  }
  return std::nullopt;
}

}  // namespace qv7::script
