// Calls written in script code: by name through the receiver's state and
// class (Virtual), through its class only (Global), of one known function
// (Final), of a native by index, and through delegates. All of them end in
// call_from_expression, which evaluates the arguments, calls and writes the
// out-parameters back.

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "script/argument_values.h"
#include "script/call.h"
#include "script/class_loading.h"
#include "script/eval.h"
#include "script/eval_internal.h"
#include "script/eval_operators.h"
#include "script/memory_budget.h"
#include "script/state.h"
#include "script/value_readers.h"
#include "script/vm.h"

namespace qv7::script {
namespace {

// AndAnd and OrOr evaluate their second operand only when the first does not
// decide: `decided_by` is the first operand's truth that decides the result.
SResult<Value> short_circuit(Vm& vm, std::span<const IrNode> arguments, CallFrame& frame,
                             bool decided_by) {
  // The second operand runs only when the first leaves the result open. With `decided_by` false
  // (AndAnd), a false first operand returns false here, so calls or errors in the second never
  // happen.
  QV7_TRY(const Value first, evaluate_expression(vm, arguments[0], frame, no_context()));
  if (arg_bool(first) == decided_by) return Value::of_bool(decided_by);
  QV7_TRY(const Value second, evaluate_expression(vm, arguments[1], frame, no_context()));
  return Value::of_bool(arg_bool(second));
}

ScriptError no_function(const Vm& vm, Name name) {
  return ScriptError::runtime(
      fmt::format("no function {} for this object", vm.db.name_text_or_bad(name)));
}

// The class whose chain an object's functions come from: its class, or for a
// class object the class it stands for.
std::optional<EntryIndex> class_chain_of(const Vm& vm, ObjId object) {
  const ScriptObject& record = vm.db.objects.at(object);
  if (record.class_entry) return record.class_entry;
  // The result can be empty, which global_call_target has to allow for before it searches a chain.
  return record.class_entry_payload();
}

}  // namespace

// Values are indexed by parameter, not by argument, so arguments beyond the parameter count are
// never evaluated. Arguments are evaluated with no context: inside `a.f(x)`, x belongs to the
// caller's own object, not to a.
SResult<Value> call_from_expression(Vm& vm, EntryIndex function, std::optional<ObjId> receiver,
                                    std::span<const IrNode> arguments, CallFrame& frame) {
  // short_circuit reads arguments[0] and arguments[1] unchecked, so the size test must come first.
  // It also has to run before the loops below, which would evaluate both operands.
  if (arguments.size() >= 2) {
    if (vm.and_and_function == function) return short_circuit(vm, arguments, frame, false);
    if (vm.or_or_function == function) return short_circuit(vm, arguments, frame, true);
  }
  const FunctionSignature& sig = signature_of(vm, function);
  const std::size_t count = sig.params.size();
  ArgumentValues values(count);
  if (!sig.has_out_params) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i < arguments.size() && !arguments[i].is<ir::Nothing>()) {
        // Locals and constants are copied directly; false means the node is of another kind and
        // needs the full evaluator.
        if (evaluate_simple(arguments[i], frame, values[i])) continue;
        QV7_TRY(values[i], evaluate_expression(vm, arguments[i], frame, no_context()));
      } else if (!sig.is_native) {
        // A script function gets the parameter type's default for an omitted argument. A native's
        // slot is left untouched instead.
        values[i] = default_value_of(sig.params[i].type, vm.db);
      }
    }
    // What call_function would do for this call, without its layers.
    if (const NativeFn native = direct_native(vm, sig, function)) {
      if (count == 2) {
        // An Empty kind means the operator does not apply to these operand kinds. The values are
        // unchanged then, and the native below runs on them.
        const OperatorResult r =
            compute_operator(operator_of(vm, function, native), values[0], values[1]);
        if (r.kind != ValueTag::Empty) return operator_value(r);
      }
      return call_counting([&] { return native(vm, receiver, values.span()); });
    }
    return call_function(vm, function, receiver, values.span());
  }
  std::vector<std::pair<std::size_t, Place>> out_places;
  for (std::size_t i = 0; i < count; ++i) {
    const ParamInfo& param = sig.params[i];
    if (i < arguments.size() && !arguments[i].is<ir::Nothing>()) {
      if (param.is_out()) {
        // The place is worked out once and used for both the read and the later store, so side
        // effects in an argument such as `a[i++]` happen once.
        QV7_TRY(Place place, evaluate_lvalue(vm, arguments[i], frame, no_context()));
        values[i] = read_place(vm, place, frame);
        // The parameter index is kept because the list has gaps: for (in, out, out) with the last
        // argument omitted, it holds just the entry for index 1.
        out_places.emplace_back(i, std::move(place));
      } else {
        QV7_TRY(values[i], evaluate_expression(vm, arguments[i], frame, no_context()));
      }
    } else if (!sig.is_native) {
      values[i] = default_value_of(param.type, vm.db);
    }
  }
  if (out_places.empty()) return call_function(vm, function, receiver, values.span());
  // A failed call returns here, before any write-back, so the caller's places are not stored to.
  QV7_TRY(Value result, call_function(vm, function, receiver, values.span()));
  // Stores follow parameter order, so the last wins when one variable is passed twice: out values
  // 3 and then 5 leave it at 5.
  for (auto& [i, place] : out_places) {
    store_to_place(vm, place, frame, std::exchange(values[i], Value()));
  }
  return result;
}

SResult<Value> eval_final(Vm& vm, const ir::Final& node, CallFrame& frame,
                          std::optional<ObjId> context) {
  // An Empty kind sends the call on to call_from_expression, which handles the arguments from the
  // start.
  const OperatorResult r = operator_in_place(vm, node.function.index, node.arguments, frame);
  if (r.kind != ValueTag::Empty) return operator_value(r);
  return call_from_expression(vm, node.function.index, receiver_of(frame, context),
                              node.arguments, frame);
}

SResult<Value> eval_native(Vm& vm, const ir::Native& node, CallFrame& frame,
                           std::optional<ObjId> context) {
  if (!node.declaration) {
    return core::Err{ScriptError::unimplemented(
        fmt::format("native index {} has no declaration", node.index))};
  }
  const OperatorResult r = operator_in_place(vm, node.declaration->index, node.arguments, frame);
  if (r.kind != ValueTag::Empty) return operator_value(r);
  return call_from_expression(vm, node.declaration->index, receiver_of(frame, context),
                              node.arguments, frame);
}

SResult<EntryIndex> virtual_call_target(Vm& vm, const ir::Virtual& node,
                                        std::optional<ObjId> receiver) {
  if (!receiver) return core::Err{no_function(vm, node.function)};
  const ScriptObject& record = vm.db.objects.at(*receiver);
  // The state is part of the cache key because the same object can reach another function under
  // the same name after changing state.
  const std::optional<EntryIndex> state = record.live_state();
  const std::optional<EntryIndex> cls = class_chain_of(vm, *receiver);
  ir::CallSiteCache& site = node.cache;
  // The site remembers one state and class pair, so receivers alternating between classes A and B
  // search again each time. `filled` is tested separately because empty optionals compare equal.
  if (!site.filled || site.state != state || site.cls != cls) {
    site = ir::CallSiteCache{true, state, cls,
                             find_object_function(vm, receiver, std::nullopt, node.function)};
  }
  // A failed search is cached too, so repeated calls report the error without searching again.
  if (!site.function) return core::Err{no_function(vm, node.function)};
  return *site.function;
}

SResult<EntryIndex> global_call_target(Vm& vm, const ir::Global& node,
                                       std::optional<ObjId> receiver) {
  if (!receiver) return core::Err{no_function(vm, node.function)};
  const std::optional<EntryIndex> cls = class_chain_of(vm, *receiver);
  ir::CallSiteCache& site = node.cache;
  // The state is left out of this key because the search below goes through the class chain alone.
  if (!site.filled || site.cls != cls) {
    site = ir::CallSiteCache{true, std::nullopt, cls,
                             cls ? find_function_in_chain(vm, *cls, node.function) : std::nullopt};
  }
  if (!site.function) return core::Err{no_function(vm, node.function)};
  return *site.function;
}

SResult<Value> eval_virtual(Vm& vm, const ir::Virtual& node, CallFrame& frame,
                            std::optional<ObjId> context) {
  const std::optional<ObjId> receiver = receiver_of(frame, context);
  // The target is fixed before the arguments are evaluated, so an argument that changes the
  // receiver's state does not change which function is called.
  QV7_TRY(const EntryIndex function, virtual_call_target(vm, node, receiver));
  return call_from_expression(vm, function, receiver, node.arguments, frame);
}

SResult<Value> eval_global(Vm& vm, const ir::Global& node, CallFrame& frame,
                           std::optional<ObjId> context) {
  const std::optional<ObjId> receiver = receiver_of(frame, context);
  QV7_TRY(const EntryIndex function, global_call_target(vm, node, receiver));
  return call_from_expression(vm, function, receiver, node.arguments, frame);
}

SResult<Value> eval_delegate_call(Vm& vm, const ir::DelegateCall& node, CallFrame& frame,
                                  std::optional<ObjId> context) {
  QV7_TRY(const Value delegate, evaluate_expression(vm, *node.delegate, frame, context));
  // These are the fallback for a value that is no delegate or has no function name: the node's own
  // function, on the current receiver.
  std::optional<ObjId> target = receiver_of(frame, context);
  Name name = node.function;
  // Object and name are replaced together, so a delegate that names a function but has no object
  // does not fall back to the receiver; it ends at the test below.
  if (delegate.is(ValueTag::Delegate) && !delegate.delegate_function().is_none()) {
    target = delegate.delegate_object();
    name = delegate.delegate_function();
  }
  // Unlike a Virtual or Global call, a missing target or function gives an empty value rather than
  // an error, and the arguments are not evaluated.
  if (!target) return Value();
  const std::optional<EntryIndex> function = find_object_function(vm, target, std::nullopt, name);
  if (!function) return Value();
  return call_from_expression(vm, *function, target, node.arguments, frame);
}

}  // namespace qv7::script
