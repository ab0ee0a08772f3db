#pragma once
// The steps of call_function that the executor's own calls take one by one,
// so that a call made from script code can evaluate its arguments straight
// into the callee's frame. Not for use outside the interpreter.

#include <cstddef>
#include <optional>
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

// A new frame for `function` (whose signature is `sig`) on `self`: its
// locals a copy of the function's prepared locals, in an array taken from
// the Vm's pool when it has one.
inline void open_frame(Vm& vm, CallFrame& frame, const FunctionSignature& sig,
                       EntryIndex function, std::optional<ObjId> self) {
  if (!vm.spare_locals.empty()) {
    frame.locals = std::move(vm.spare_locals.back());
    vm.spare_locals.pop_back();
  }
  // Copied one by one onto the empty array: assign() would first copy over
  // the (no) elements already there, a call of its own.
  frame.locals.reserve(sig.locals.size());
  for (const Value& initial : sig.locals) frame.locals.emplace_back(initial);
  frame.self_object = self;
  frame.function = function;
}

// Gives the frame's locals array back to the pool. A bounded number of
// arrays is kept: enough for the nesting of ordinary calls, not the deepest
// recursion.
inline void close_frame(Vm& vm, CallFrame& frame) {
  static constexpr std::size_t kMaxSpare = 64;
  if (vm.spare_locals.size() >= kMaxSpare) return;
  // Moved first and emptied where it lands: emptying first stores the new
  // end alone, and the move's wider read of it right after would wait for
  // that store.
  vm.spare_locals.push_back(std::move(frame.locals));
  vm.spare_locals.back().clear();
}

// Hands a frame's locals back on every way out of a call.
struct FrameCloser {
  Vm& vm;
  CallFrame& frame;
  ~FrameCloser() { close_frame(vm, frame); }
};

// Whether no override native is registered for the function.
bool has_no_override(Vm& vm, EntryIndex function);

// Whether call_function would go straight to this script function's body:
// the depth below the limit, no call trace, no override native for it.
inline bool body_runs_directly(Vm& vm, EntryIndex function) {
  if (vm.call_depth >= kMaxCallDepth || vm.trace_filter) return false;
  return vm.override_natives.empty() || has_no_override(vm, function);
}

// What a parameter past the function's prepared locals starts from. At
// namespace scope, so that reading it costs no initialisation test.
inline const Value kNoInitialValue;

// An argument converted to the kind of its parameter's initial value, for
// the few pairings that convert; every other value is stored as it is.
Value adapt_argument(Value arg, const Value& initial);

// Each parameter's value, stored as the caller passed it, converted to the
// kind of the parameter's initial value, as call_function binds arguments.
inline void adapt_parameters(const FunctionSignature& sig, CallFrame& frame) {
  const std::vector<Value>& initials = sig.locals;
  for (const ParamInfo& param : sig.params) {
    if (param.slot >= frame.locals.size()) continue;
    const Value& initial = param.slot < initials.size() ? initials[param.slot] : kNoInitialValue;
    Value& value = frame.locals[param.slot];
    if (value.tag() != initial.tag()) value = adapt_argument(std::move(value), initial);
  }
}

// The compiled body of the frame's function, fetched and kept with its
// signature on the function's first call.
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

// Runs the frame's function's compiled body in the frame, whose parameters
// are bound, one level deeper; false when it fails, with the error in
// `error`.
inline bool run_bound_body(Vm& vm, const FunctionSignature& sig, CallFrame& frame,
                           std::optional<ScriptError>& error) {
  const CompiledCode& body =
      sig.body != nullptr ? *sig.body : first_compiled_body(vm, sig, frame.function);
  const CallDepth depth(vm);
  return run_body_lowered(vm, body, frame, sig, error);
}

// The return value a finished body left in its frame, moved out.
inline Value take_return_value(const FunctionSignature& sig, CallFrame& frame) {
  if (sig.return_slot && *sig.return_slot < frame.locals.size()) {
    return std::move(frame.locals[*sig.return_slot]);
  }
  return Value();
}

}  // namespace qv7::script
