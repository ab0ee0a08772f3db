// Calls written in script code: by name through the receiver's state and
// class (Virtual), through its class only (Global), of one known function
// (Final), of a native by index, and through delegates. All of them end in
// call_from_expression, which evaluates the arguments, calls and writes the
// out-parameters back.

#include <fmt/format.h>

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/numeric.h"
#include "script/call.h"
#include "script/class_loading.h"
#include "script/core_operators.h"
#include "script/eval.h"
#include "script/eval_internal.h"
#include "script/state.h"
#include "script/value_readers.h"
#include "script/vm.h"

namespace qv7::script {
namespace {

// The argument values of one call. Most calls take a handful of arguments,
// which live in the buffer itself (only as many as the call has are
// constructed); longer lists go to the heap.
class ArgumentValues {
 public:
  static constexpr std::size_t kInline = 6;

  explicit ArgumentValues(std::size_t count) : count_(count) {
    if (count > kInline) {
      heap_.resize(count);
      data_ = heap_.data();
    } else {
      data_ = std::launder(reinterpret_cast<Value*>(storage_));
      for (std::size_t i = 0; i < count; ++i) new (&data_[i]) Value();
    }
  }
  ~ArgumentValues() {
    if (count_ <= kInline) {
      for (std::size_t i = 0; i < count_; ++i) data_[i].~Value();
    }
  }
  ArgumentValues(const ArgumentValues&) = delete;
  ArgumentValues& operator=(const ArgumentValues&) = delete;

  std::span<Value> span() { return {data_, count_}; }
  Value& operator[](std::size_t i) { return data_[i]; }

 private:
  alignas(Value) unsigned char storage_[kInline * sizeof(Value)];
  std::vector<Value> heap_;
  Value* data_ = nullptr;
  std::size_t count_;
};

// AndAnd and OrOr evaluate their second operand only when the first does not
// decide: `decided_by` is the first operand's truth that decides the result.
SResult<Value> short_circuit(Vm& vm, std::span<const IrNode> arguments, CallFrame& frame,
                             bool decided_by) {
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
  return record.class_entry_payload();
}

// The handler of a native function when a call of it may skip
// call_function: a native found registered before, no out-parameters, and
// nothing watching calls (trace, profiling) or refusing them (the depth
// limit). Null otherwise.
NativeFn direct_native(const Vm& vm, const FunctionSignature& sig, EntryIndex function) {
  if (!sig.is_native || sig.has_out_params || vm.trace_filter || vm.profiling || vm.call_depth >= kMaxCallDepth ||
      function >= vm.native_cache.size()) {
    return nullptr;
  }
  const NativeLookup& cached = vm.native_cache[function];
  return cached ? *cached : nullptr;
}

// The core operator `native` is for `function`, through the per-entry cache.
[[gnu::always_inline]] inline CoreOperator operator_of(Vm& vm, EntryIndex function,
                                                       NativeFn native) {
  if (function < vm.operator_cache.size()) {
    const OperatorLookup& lookup = vm.operator_cache[function];
    if (lookup.handler == native) return lookup.op;
  }
  if (function >= vm.operator_cache.size()) {
    vm.operator_cache.resize(static_cast<std::size_t>(function) + 1);
  }
  vm.operator_cache[function] = OperatorLookup{native, core_operator_of(native)};
  return vm.operator_cache[function].op;
}

// A core operator's result as plain data, so that the Value is built once,
// in the caller's result. An Empty kind means the operator did not apply.
struct OperatorResult {
  ValueTag kind = ValueTag::Empty;
  std::int32_t integer = 0;
  float real = 0.0f;
};

// The core operator's result for operands of its own kinds, computed as the
// native computes it (wrapping Int arithmetic, single-precision floats);
// Empty when the operands are of other kinds and the native itself must run.
[[gnu::always_inline]] inline OperatorResult compute_operator(CoreOperator op, const Value& a,
                                                              const Value& b) {
  const auto int_result = [](std::int32_t v) { return OperatorResult{ValueTag::Int, v, 0.0f}; };
  const auto bool_result = [](bool v) { return OperatorResult{ValueTag::Bool, v ? 1 : 0, 0.0f}; };
  const auto float_result = [](float v) { return OperatorResult{ValueTag::Float, 0, v}; };
  if (a.is(ValueTag::Int) && b.is(ValueTag::Int)) {
    const std::int32_t x = a.as_int(), y = b.as_int();
    switch (op) {
      case CoreOperator::AddInt: return int_result(core::wrapping_add(x, y));
      case CoreOperator::SubtractInt: return int_result(core::wrapping_sub(x, y));
      case CoreOperator::MultiplyInt: return int_result(core::wrapping_mul(x, y));
      case CoreOperator::LessInt: return bool_result(x < y);
      case CoreOperator::LessEqualInt: return bool_result(x <= y);
      case CoreOperator::GreaterInt: return bool_result(x > y);
      case CoreOperator::GreaterEqualInt: return bool_result(x >= y);
      case CoreOperator::EqualInt: return bool_result(x == y);
      case CoreOperator::NotEqualInt: return bool_result(x != y);
      default: return {};
    }
  }
  if (a.is(ValueTag::Float) && b.is(ValueTag::Float)) {
    const float x = a.as_float(), y = b.as_float();
    switch (op) {
      case CoreOperator::AddFloat: return float_result(x + y);
      case CoreOperator::SubtractFloat: return float_result(x - y);
      case CoreOperator::MultiplyFloat: return float_result(x * y);
      case CoreOperator::LessFloat: return bool_result(x < y);
      case CoreOperator::LessEqualFloat: return bool_result(x <= y);
      case CoreOperator::GreaterFloat: return bool_result(x > y);
      case CoreOperator::GreaterEqualFloat: return bool_result(x >= y);
      case CoreOperator::EqualFloat: return bool_result(x == y);
      case CoreOperator::NotEqualFloat: return bool_result(!(x == y));
      default: return {};
    }
  }
  return {};
}

// The Value of an applied operator's result.
[[gnu::always_inline]] inline Value operator_value(const OperatorResult& r) {
  switch (r.kind) {
    case ValueTag::Int: return Value::of_int(r.integer);
    case ValueTag::Bool: return Value::of_bool(r.integer != 0);
    default: return Value::of_float(r.real);
  }
}

// The value of a Local or Const operand where it lives, without a copy;
// null for every other kind of node.
[[gnu::always_inline]] inline const Value* peek_simple(const IrNode& node, const CallFrame& frame) {
  static const Value kEmpty;
  if (const auto* local = node.get_if<ir::Local>()) {
    return local->slot < frame.locals.size() ? &frame.locals[local->slot] : &kEmpty;
  }
  if (const auto* constant = node.get_if<ir::Const>()) return &constant->value;
  return nullptr;
}

}  // namespace

SResult<Value> call_from_expression(Vm& vm, EntryIndex function, std::optional<ObjId> receiver,
                                    std::span<const IrNode> arguments, CallFrame& frame) {
  if (arguments.size() >= 2) {
    if (vm.and_and_function == function) return short_circuit(vm, arguments, frame, false);
    if (vm.or_or_function == function) return short_circuit(vm, arguments, frame, true);
  }
  const FunctionSignature& sig = signature_of(vm, function);
  const std::size_t count = sig.params.size();
  // Two operands read in place: nothing runs between reading them, so no
  // copies are needed to see the values a normal call would get.
  if (count == 2 && arguments.size() == 2 && sig.is_native && !sig.has_out_params) {
    const Value* a = peek_simple(arguments[0], frame);
    const Value* b = a ? peek_simple(arguments[1], frame) : nullptr;
    if (b) {
      if (const NativeFn native = direct_native(vm, sig, function)) {
        const OperatorResult r = compute_operator(operator_of(vm, function, native), *a, *b);
        if (r.kind != ValueTag::Empty) return operator_value(r);
      }
    }
  }
  ArgumentValues values(count);
  if (!sig.has_out_params) {
    for (std::size_t i = 0; i < count; ++i) {
      if (i < arguments.size() && !arguments[i].is<ir::Nothing>()) {
        if (evaluate_simple(arguments[i], frame, values[i])) continue;
        QV7_TRY(values[i], evaluate_expression(vm, arguments[i], frame, no_context()));
      } else if (!sig.is_native) {
        values[i] = default_value_of(sig.params[i].type, vm.db);
      }
    }
    // What call_function would do for this call, without its layers.
    if (const NativeFn native = direct_native(vm, sig, function)) {
      if (count == 2) {
        const OperatorResult r =
            compute_operator(operator_of(vm, function, native), values[0], values[1]);
        if (r.kind != ValueTag::Empty) return operator_value(r);
      }
      return native(vm, receiver, values.span());
    }
    return call_function(vm, function, receiver, values.span());
  }
  std::vector<std::pair<std::size_t, Place>> out_places;
  for (std::size_t i = 0; i < count; ++i) {
    const ParamInfo& param = sig.params[i];
    if (i < arguments.size() && !arguments[i].is<ir::Nothing>()) {
      if (param.is_out()) {
        QV7_TRY(Place place, evaluate_lvalue(vm, arguments[i], frame, no_context()));
        values[i] = read_place(vm, place, frame);
        out_places.emplace_back(i, std::move(place));
      } else {
        QV7_TRY(values[i], evaluate_expression(vm, arguments[i], frame, no_context()));
      }
    } else if (!sig.is_native) {
      values[i] = default_value_of(param.type, vm.db);
    }
  }
  if (out_places.empty()) return call_function(vm, function, receiver, values.span());
  QV7_TRY(Value result, call_function(vm, function, receiver, values.span()));
  for (auto& [i, place] : out_places) {
    store_to_place(vm, place, frame, std::exchange(values[i], Value()));
  }
  return result;
}

SResult<Value> eval_final(Vm& vm, const ir::Final& node, CallFrame& frame,
                          std::optional<ObjId> context) {
  return call_from_expression(vm, node.function.index, receiver_of(frame, context),
                              node.arguments, frame);
}

SResult<Value> eval_native(Vm& vm, const ir::Native& node, CallFrame& frame,
                           std::optional<ObjId> context) {
  if (!node.declaration) {
    return core::Err{ScriptError::unimplemented(
        fmt::format("native index {} has no declaration", node.index))};
  }
  return call_from_expression(vm, node.declaration->index, receiver_of(frame, context),
                              node.arguments, frame);
}

SResult<Value> eval_virtual(Vm& vm, const ir::Virtual& node, CallFrame& frame,
                            std::optional<ObjId> context) {
  const std::optional<ObjId> receiver = receiver_of(frame, context);
  if (!receiver) return core::Err{no_function(vm, node.function)};
  const std::optional<EntryIndex> function =
      find_object_function(vm, receiver, std::nullopt, node.function);
  if (!function) return core::Err{no_function(vm, node.function)};
  return call_from_expression(vm, *function, receiver, node.arguments, frame);
}

SResult<Value> eval_global(Vm& vm, const ir::Global& node, CallFrame& frame,
                           std::optional<ObjId> context) {
  const std::optional<ObjId> receiver = receiver_of(frame, context);
  if (!receiver) return core::Err{no_function(vm, node.function)};
  const std::optional<EntryIndex> cls = class_chain_of(vm, *receiver);
  const std::optional<EntryIndex> function =
      cls ? find_function_in_chain(vm, *cls, node.function) : std::nullopt;
  if (!function) return core::Err{no_function(vm, node.function)};
  return call_from_expression(vm, *function, receiver, node.arguments, frame);
}

SResult<Value> eval_delegate_call(Vm& vm, const ir::DelegateCall& node, CallFrame& frame,
                                  std::optional<ObjId> context) {
  QV7_TRY(const Value delegate, evaluate_expression(vm, *node.delegate, frame, context));
  std::optional<ObjId> target = receiver_of(frame, context);
  Name name = node.function;
  if (delegate.is(ValueTag::Delegate) && !delegate.delegate_function().is_none()) {
    target = delegate.delegate_object();
    name = delegate.delegate_function();
  }
  if (!target) return Value();
  const std::optional<EntryIndex> function = find_object_function(vm, target, std::nullopt, name);
  if (!function) return Value();
  return call_from_expression(vm, *function, target, node.arguments, frame);
}

}  // namespace qv7::script
