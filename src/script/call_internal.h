#pragma once
// The steps of call_function that the executor's own calls take one by one,
// so that a call made from script code can evaluate its arguments straight
// into the callee's frame. Not for use outside the interpreter.

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "script/call.h"
#include "script/call_frame.h"
#include "script/exec_internal.h"
#include "script/ids.h"
#include "script/native_fn.h"
#include "script/script_error.h"
#include "script/vm.h"

namespace qv7::script {

// Copies `initial` into the first slots of a window of `count`, the rest
// left Empty. A copy that throws (the memory budget) gives the window back
// before the exception goes on, so the stack stays as it was.
void copy_initial_locals(Vm& vm, Value* window, std::span<const Value> initial, std::size_t count);

// The frame's locals: a window of `count` slots on the Vm's locals stack
// (no fewer than `initial` has), a copy of `initial` followed by Empty ones;
// `scalars` when every initial value is a scalar. Every window opened is
// closed (close_frame), latest first. Taking the window (its room counts
// against the memory budget) and copying `initial` may throw
// ScriptMemoryExhausted; either way no window is left taken.
[[gnu::always_inline]] inline void open_locals(Vm& vm, CallFrame& frame,
                                               std::span<const Value> initial,
                                               std::size_t count, bool scalars = false) {
  Value* const window = vm.locals_stack.push(count);
  const std::size_t prepared = initial.size();
  if (scalars) {
    Value::copy_scalars(window, initial.data(), prepared);
    for (std::size_t i = prepared; i < count; ++i) new (window + i) Value();
  } else {
    copy_initial_locals(vm, window, initial, count);
  }
  frame.locals = FrameLocals(window, count);
}

// A new frame for `function` (whose signature is `sig`) on `self`, its
// locals starting as the function's prepared ones; `count` as open_locals.
[[gnu::always_inline]] inline void open_frame(Vm& vm, CallFrame& frame,
                                              const FunctionSignature& sig, EntryIndex function,
                                              std::optional<ObjId> self, std::size_t count) {
  open_locals(vm, frame, std::span<const Value>(sig.locals.data(), sig.prepared_count), count,
              sig.scalar_locals);
  frame.self_object = self;
  frame.function = function;
}

// Gives the frame's window back to the locals stack.
inline void close_frame(Vm& vm, CallFrame& frame) {
  vm.locals_stack.pop(frame.locals.data(), frame.locals.size());
}

// Hands a frame's window back on every way out of a call.
struct FrameCloser {
  Vm& vm;
  CallFrame& frame;
  ~FrameCloser() { close_frame(vm, frame); }
};

// The slots a frame needs when the first `bound` parameters are bound: the
// prepared locals, and every bound parameter's slot past them (a malformed
// function may declare one there).
inline std::size_t frame_size(const FunctionSignature& sig, std::size_t bound) {
  if (bound == sig.params.size()) return sig.frame_size;
  std::size_t size = sig.locals.size();
  for (std::size_t i = 0; i < bound; ++i) {
    size = std::max(size, static_cast<std::size_t>(sig.params[i].slot) + 1);
  }
  return size;
}

// Whether no override native is registered for the function.
bool has_no_override(Vm& vm, EntryIndex function);

// Whether call_function would go straight to this script function's body:
// the depth below the limit, no call trace, no override native for it.
inline bool body_runs_directly(Vm& vm, EntryIndex function) {
  if (vm.call_depth >= kMaxCallDepth || vm.trace_filter()) return false;
  return vm.override_natives.empty() || has_no_override(vm, function);
}

// An argument converted to the kind of its parameter's initial value, for
// the few pairings that convert; every other value is stored as it is.
Value adapt_argument(Value arg, const Value& initial);

// Each parameter's value, stored as the caller passed it, converted to the
// kind of the parameter's initial value, as call_function binds arguments.
// Only parameters whose initial value is of a converting kind can change.
[[gnu::always_inline]] inline void adapt_parameters(const FunctionSignature& sig,
                                                    CallFrame& frame) {
  for (const AdaptedParam& param : sig.adapted) {
    Value& value = frame.locals[param.slot];
    if (value.tag() != param.kind) value = adapt_argument(std::move(value), sig.locals[param.slot]);
  }
}

// The compiled body of the frame's function, fetched and kept with its
// signature, its lowered form with it, on the function's first call.
const CompiledCode& first_compiled_body(Vm& vm, const FunctionSignature& sig,
                                        EntryIndex function);

// Restores the depth on every way out of a body.
struct CallDepth {
  explicit CallDepth(Vm& vm) : vm_(vm) { ++vm_.call_depth; }
  ~CallDepth() { --vm_.call_depth; }
  CallDepth(const CallDepth&) = delete;
  CallDepth& operator=(const CallDepth&) = delete;

 private:
  Vm& vm_;
};

// The compiled body of `function`, kept with its signature once fetched.
[[gnu::always_inline]] inline const CompiledCode& compiled_body_of(Vm& vm,
                                                                   const FunctionSignature& sig,
                                                                   EntryIndex function) {
  return sig.body != nullptr ? *sig.body : first_compiled_body(vm, sig, function);
}

// Its lowered form, kept the same way.
[[gnu::always_inline]] inline const LoweredCode& lowered_body_of(Vm& vm,
                                                                 const FunctionSignature& sig,
                                                                 EntryIndex function) {
  if (sig.lowered == nullptr) first_compiled_body(vm, sig, function);
  return *sig.lowered;
}

// Runs the frame's function's compiled body in the frame, whose parameters
// are bound, one level deeper; false when it fails, with the error in
// `error`. The return value stays in the frame.
inline bool run_bound_body(Vm& vm, const FunctionSignature& sig, CallFrame& frame,
                           std::optional<ScriptError>& error) {
  const CompiledCode& body = compiled_body_of(vm, sig, frame.function);
  const CallDepth depth(vm);
  return run_body_lowered(vm, body, frame, sig, error, nullptr);
}

// The return value a finished body left in its frame, moved into `out`
// (Empty when the function returns nothing).
[[gnu::always_inline]] inline void move_return_value(const FunctionSignature& sig,
                                                     CallFrame& frame, Value& out) {
  if (sig.return_slot && *sig.return_slot < frame.locals.size()) {
    out = std::move(frame.locals[*sig.return_slot]);
  } else {
    out = Value();
  }
}

// A Return statement's value handed straight to `out`, leaving it as
// store_return_value followed by move_return_value would: for a frame that
// closes next, whose `count` locals start at `locals`. `value` is moved
// when it is a temporary, copied when it still lives somewhere (an operand
// read in place).
template <class V>
[[gnu::always_inline]] inline void hand_over_return_value(const FunctionSignature& sig,
                                                          Value* locals, std::size_t count,
                                                          V&& value, Value& out) {
  if (!sig.return_slot || *sig.return_slot >= count) {
    out = Value();
  } else if (value.is(ValueTag::Empty)) {
    out = std::move(locals[*sig.return_slot]);
  } else {
    out = std::forward<V>(value);
  }
}
template <class V>
[[gnu::always_inline]] inline void hand_over_return_value(const FunctionSignature& sig,
                                                          CallFrame& frame, V&& value,
                                                          Value& out) {
  hand_over_return_value(sig, frame.locals.data(), frame.locals.size(), std::forward<V>(value),
                         out);
}

// The same, as a value of its own.
inline Value take_return_value(const FunctionSignature& sig, CallFrame& frame) {
  Value value;
  move_return_value(sig, frame, value);
  return value;
}

}  // namespace qv7::script
