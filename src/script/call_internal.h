#pragma once
// The steps of call_function that the executor's own calls take one by one,
// so that a call made from script code can evaluate its arguments straight
// into the callee's frame. Not for use outside the interpreter.

#include <optional>

#include "script/call.h"
#include "script/call_frame.h"
#include "script/ids.h"
#include "script/native_fn.h"

namespace qv7::script {

class Vm;

// A new frame for `function` on `self`: its locals a copy of the function's
// defaults, in an array taken from the Vm's pool when it has one.
void open_frame(Vm& vm, CallFrame& frame, EntryIndex function, std::optional<ObjId> self);

// Gives the frame's locals array back to the pool.
void close_frame(Vm& vm, CallFrame& frame);

// Whether call_function would go straight to this script function's body:
// the depth below the limit, no call trace, no override native for it.
bool body_runs_directly(Vm& vm, EntryIndex function);

// Each parameter's value, stored as the caller passed it, converted to the
// kind of the parameter's initial value, as call_function binds arguments.
void adapt_parameters(Vm& vm, const FunctionSignature& sig, CallFrame& frame);

// Runs the frame's function's compiled body in the frame, whose parameters
// are bound, one level deeper; the return value.
NativeResult run_bound_body(Vm& vm, const FunctionSignature& sig, CallFrame& frame);

}  // namespace qv7::script
