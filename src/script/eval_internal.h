#pragma once
// Pieces shared by the evaluator's files (eval.cpp, eval_calls.cpp,
// eval_arrays.cpp), the places (place.cpp) and the executor. Not for use
// outside the interpreter.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "script/call.h"
#include "script/call_frame.h"
#include "script/ids.h"
#include "script/ir_node.h"
#include "script/place.h"
#include "script/script_error.h"
#include "script/value.h"
#include "script/vm.h"

namespace qv7::script {

class Vm;

// No dynamic array grows past this many elements: one script value could
// otherwise ask for 2^31 of them. Longer requests are dropped with a line in
// the script log.
inline constexpr std::size_t kMaxDynArrayLength = 1'048'576;

// function_signature with the cached case inline: every call asks for it.
inline const FunctionSignature& signature_of(Vm& vm, EntryIndex function) {
  if (function < vm.signature_cache.size()) {
    if (const FunctionSignature* sig = vm.signature_cache[function].get()) return *sig;
  }
  return function_signature(vm, function);
}

// The absent context, made as one zero word. A std::nullopt is built by
// writing its flag byte alone; passing it on in a register then reads the
// whole word back from memory before that store can be forwarded, a stall
// paid on every nested evaluation.
inline std::optional<ObjId> no_context() {
  static_assert(sizeof(std::optional<ObjId>) == sizeof(std::uint64_t));
  static_assert(std::is_trivially_copyable_v<std::optional<ObjId>>);
  return std::bit_cast<std::optional<ObjId>>(std::uint64_t{0});
}

// The object a node's properties and calls refer to.
inline std::optional<ObjId> receiver_of(const CallFrame& frame, std::optional<ObjId> context) {
  return context ? context : frame.self_object;
}

// The value of a Local or Const node, written into `out` without the
// evaluator's round trip; false for every other kind. The common call
// arguments are these two.
inline bool evaluate_simple(const IrNode& node, const CallFrame& frame, Value& out) {
  if (const auto* local = node.get_if<ir::Local>()) {
    out = local->slot < frame.locals.size() ? frame.locals[local->slot] : Value();
    return true;
  }
  if (const auto* constant = node.get_if<ir::Const>()) {
    out = constant->value;
    return true;
  }
  return false;
}

// An index value as a place index: arg_int of it, negative counts as 0.
std::size_t place_index(const Value& index);

// The value a place names, in its storage, without creating anything on the
// way: null for a Temp place and wherever read_place would read Empty
// because a step does not fit. Valid until the storage changes.
Value* locate_place(Vm& vm, const Place& place, CallFrame& frame);

// The value a place names, read-only: null wherever read_place would read
// Empty. A member of a struct kept in the Value's inline form is copied into
// `scratch` and the result points there.
const Value* peek_place(Vm& vm, const Place& place, const CallFrame& frame, Value& scratch);

// "{function}: accessed none (statement at 0x001c)", through the capped log.
void log_accessed_none(Vm& vm, const CallFrame& frame);

// The line for a dropped dynamic-array request that would have made an array
// of `requested` elements.
void log_array_limit(Vm& vm, const CallFrame& frame, std::uint64_t requested);

// Room in `array` (an Array) for `length` elements, the ones past its end
// to be copies of `fill`: the whole growth asked of the memory budget first
// (script code fails there at once, with nothing changed), then the
// elements' room charged and made.
void make_array_room(Value& array, std::size_t length, const Value& fill);

// Node kinds evaluated outside eval.cpp.
SResult<Value> eval_let(Vm& vm, const ir::Let& let, CallFrame& frame,
                        std::optional<ObjId> context);
SResult<Value> eval_dyn_array_length(Vm& vm, const ir::DynArrayLength& node, CallFrame& frame,
                                     std::optional<ObjId> context);
SResult<Value> eval_dyn_array_insert(Vm& vm, const ir::DynArrayInsert& node, CallFrame& frame,
                                     std::optional<ObjId> context);
SResult<Value> eval_dyn_array_remove(Vm& vm, const ir::DynArrayRemove& node, CallFrame& frame,
                                     std::optional<ObjId> context);
SResult<Value> eval_final(Vm& vm, const ir::Final& node, CallFrame& frame,
                          std::optional<ObjId> context);
SResult<Value> eval_native(Vm& vm, const ir::Native& node, CallFrame& frame,
                           std::optional<ObjId> context);
SResult<Value> eval_virtual(Vm& vm, const ir::Virtual& node, CallFrame& frame,
                            std::optional<ObjId> context);
SResult<Value> eval_global(Vm& vm, const ir::Global& node, CallFrame& frame,
                           std::optional<ObjId> context);
// The function a Virtual or Global call site reaches on the receiver,
// through the site's cache; "no function {name} for this object" when none.
SResult<EntryIndex> virtual_call_target(Vm& vm, const ir::Virtual& node,
                                        std::optional<ObjId> receiver);
SResult<EntryIndex> global_call_target(Vm& vm, const ir::Global& node,
                                       std::optional<ObjId> receiver);
SResult<Value> eval_delegate_call(Vm& vm, const ir::DelegateCall& node, CallFrame& frame,
                                  std::optional<ObjId> context);

}  // namespace qv7::script
