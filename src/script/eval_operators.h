#pragma once
// The core operators computed in place by calls in script code (see
// core_operators.h): when a call may skip call_function, which operator its
// native is, and the operator's result for two operands of its own kinds.
// Not for use outside the interpreter.

#include <cstdint>
#include <span>

#include "core/numeric.h"
#include "script/call_frame.h"
#include "script/core_operators.h"
#include "script/eval_internal.h"
#include "script/ir_node.h"
#include "script/value.h"
#include "script/vm.h"

namespace qv7::script {

// Whether calls may skip call_function now: nothing watches them (trace,
// profiling) and the depth limit does not refuse them.
[[gnu::always_inline]] inline bool direct_calls_allowed(const Vm& vm) {
  // No trace, no profiling and the depth below the limit, in one test.
  return vm.call_depth < vm.direct_call_limit();
}

// As direct_native below, out-parameters allowed: for a caller that writes
// their final values back itself.
[[gnu::always_inline]] inline NativeFn direct_native_writing_out(const Vm& vm,
                                                               const FunctionSignature& sig,
                                                               EntryIndex function) {
  if (!sig.is_native || !direct_calls_allowed(vm) || function >= vm.native_cache.size()) {
    return nullptr;
  }
  const NativeLookup& cached = vm.native_cache[function];
  return cached ? *cached : nullptr;
}

// The handler of a native function when a call of it may skip
// call_function: a native found registered before, no out-parameters, and
// nothing watching calls (trace, profiling) or refusing them (the depth
// limit). Null otherwise.
[[gnu::always_inline]] inline NativeFn direct_native(const Vm& vm, const FunctionSignature& sig,
                                                   EntryIndex function) {
  if (sig.has_out_params) return nullptr;
  return direct_native_writing_out(vm, sig, function);
}

// What `native` is for `function` (see OperatorLookup), looked up again
// when the entry's handler has changed.
[[gnu::noinline]] inline const OperatorLookup& find_native_kind(Vm& vm, EntryIndex function,
                                                                NativeFn native) {
  if (function >= vm.operator_cache.size()) {
    vm.operator_cache.resize(static_cast<std::size_t>(function) + 1);
  }
  vm.operator_cache[function] =
      OperatorLookup{native, core_operator_of(native), core_text_native_of(native)};
  return vm.operator_cache[function];
}

// What `native` is for `function`, through the per-entry cache.
[[gnu::always_inline]] inline const OperatorLookup& native_kind(Vm& vm, EntryIndex function,
                                                                NativeFn native) {
  if (function < vm.operator_cache.size()) {
    const OperatorLookup& lookup = vm.operator_cache[function];
    if (lookup.handler == native) return lookup;
  }
  return find_native_kind(vm, function, native);
}

// The core operator `native` is for `function`.
[[gnu::always_inline]] inline CoreOperator operator_of(Vm& vm, EntryIndex function,
                                                       NativeFn native) {
  return native_kind(vm, function, native).op;
}

// Which core text native `native` is for `function`.
[[gnu::always_inline]] inline TextNative text_native_of(Vm& vm, EntryIndex function,
                                                        NativeFn native) {
  return native_kind(vm, function, native).text;
}

// The function's direct native, remembered in `record` (a lowered expression
// or instruction) with its core operator and the native epoch it was found
// in, so the record can use it for as long as nothing has been registered
// since. Null, and nothing remembered, when the call cannot skip
// call_function.
template <class Record>
NativeFn remember_native(Vm& vm, const FunctionSignature& sig, EntryIndex function,
                         const Record& record) {
  const NativeFn native = direct_native(vm, sig, function);
  if (native == nullptr) return nullptr;
  record.handler = native;
  record.core_operator = operator_of(vm, function, native);
  record.epoch = vm.native_epoch;
  return native;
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
  // Plain stores into one result, not helper lambdas: the compiler keeps
  // this inline in the executor's large loop only while it stays simple.
  OperatorResult r;
  if (a.is(ValueTag::Int) && b.is(ValueTag::Int)) {
    const std::int32_t x = a.as_int(), y = b.as_int();
    // The commonest three by plain tests, which the processor predicts
    // per call site, ahead of the table jump.
    if (op == CoreOperator::AddInt) {
      r.kind = ValueTag::Int;
      r.integer = core::wrapping_add(x, y);
      return r;
    }
    if (op == CoreOperator::SubtractInt) {
      r.kind = ValueTag::Int;
      r.integer = core::wrapping_sub(x, y);
      return r;
    }
    r.kind = ValueTag::Bool;
    if (op == CoreOperator::LessInt) {
      r.integer = x < y;
      return r;
    }
    switch (op) {
      case CoreOperator::MultiplyInt: r.kind = ValueTag::Int; r.integer = core::wrapping_mul(x, y); break;
      case CoreOperator::LessEqualInt: r.integer = x <= y; break;
      case CoreOperator::GreaterInt: r.integer = x > y; break;
      case CoreOperator::GreaterEqualInt: r.integer = x >= y; break;
      case CoreOperator::EqualInt: r.integer = x == y; break;
      case CoreOperator::NotEqualInt: r.integer = x != y; break;
      default: r.kind = ValueTag::Empty; break;
    }
    return r;
  }
  if (a.is(ValueTag::Float) && b.is(ValueTag::Float)) {
    const float x = a.as_float(), y = b.as_float();
    r.kind = ValueTag::Bool;
    switch (op) {
      case CoreOperator::AddFloat: r.kind = ValueTag::Float; r.real = x + y; break;
      case CoreOperator::SubtractFloat: r.kind = ValueTag::Float; r.real = x - y; break;
      case CoreOperator::MultiplyFloat: r.kind = ValueTag::Float; r.real = x * y; break;
      case CoreOperator::LessFloat: r.integer = x < y; break;
      case CoreOperator::LessEqualFloat: r.integer = x <= y; break;
      case CoreOperator::GreaterFloat: r.integer = x > y; break;
      case CoreOperator::GreaterEqualFloat: r.integer = x >= y; break;
      case CoreOperator::EqualFloat: r.integer = x == y; break;
      case CoreOperator::NotEqualFloat: r.integer = !(x == y); break;
      default: r.kind = ValueTag::Empty; break;
    }
  }
  return r;
}

// The Value of an applied operator's result.
[[gnu::always_inline]] inline Value operator_value(const OperatorResult& r) {
  switch (r.kind) {
    case ValueTag::Int: return Value::of_int(r.integer);
    case ValueTag::Bool: return Value::of_bool(r.integer != 0);
    default: return Value::of_float(r.real);
  }
}

// An applied operator's result written over `target` in place, without a
// Value built and moved in.
[[gnu::always_inline]] inline void store_operator(Value& target, const OperatorResult& r) {
  switch (r.kind) {
    case ValueTag::Int: target.set_int(r.integer); break;
    case ValueTag::Bool: target.set_bool(r.integer != 0); break;
    default: target.set_float(r.real); break;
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

// A core operator applied to two Local or Const operands, read in place:
// nothing runs between reading them, so no copies are needed to see the
// values a normal call would get. Empty when the call must go the normal way.
[[gnu::always_inline]] inline OperatorResult operator_in_place(Vm& vm, EntryIndex function,
                                                               std::span<const IrNode> arguments,
                                                               const CallFrame& frame) {
  if (arguments.size() != 2) return {};
  const Value* a = peek_simple(arguments[0], frame);
  if (a == nullptr) return {};
  const Value* b = peek_simple(arguments[1], frame);
  if (b == nullptr) return {};
  const FunctionSignature& sig = signature_of(vm, function);
  if (sig.params.size() != 2) return {};
  const NativeFn native = direct_native(vm, sig, function);
  if (native == nullptr) return {};
  return compute_operator(operator_of(vm, function, native), *a, *b);
}

}  // namespace qv7::script
