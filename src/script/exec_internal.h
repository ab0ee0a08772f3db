#pragma once
// Pieces the two executors share (exec.cpp, exec_lowered.cpp). Not for use
// outside the interpreter.

#include <cstdint>

#include "script/call.h"
#include "script/call_frame.h"
#include "script/compile.h"
#include "script/exec.h"
#include "script/script_error.h"

namespace qv7::script {

class Vm;

// How a statement continues: at the next one, at a jump target, or by
// ending the run.
struct ExecStep {
  enum class Kind : std::uint8_t { Next, Jump, End };
  Kind kind = Kind::Next;
  StatementIndex target = 0;

  static ExecStep next() { return {}; }
  static ExecStep jump(StatementIndex target) { return {Kind::Jump, target}; }
  static ExecStep end() { return {Kind::End, 0}; }
};

// Any one statement of the body, control statements included.
SResult<ExecStep> run_statement(Vm& vm, const CompiledCode& code, StatementIndex index,
                                CallFrame& frame);

// A Return statement's value stored in the frame's return slot; an Empty
// value leaves the slot as it is.
void store_return_value(Vm& vm, CallFrame& frame, Value value);
[[gnu::always_inline]] inline void store_return_value(const FunctionSignature& sig,
                                                      CallFrame& frame, Value&& value) {
  if (sig.return_slot && !value.is(ValueTag::Empty) && *sig.return_slot < frame.locals.size()) {
    frame.locals[*sig.return_slot] = std::move(value);
  }
}

// "runaway loop in {function}".
ScriptError runaway_error(Vm& vm, const CallFrame& frame);
// How a statement that found a budget spent fails: its body's own budget
// (`body_left` at most 1) names the frame's function; else the work meter's
// empty bucket names the outermost call's function, and the bucket is left
// empty, so that a caller whose callee's error was dropped (by a native
// that raised it) stops at its next statement too.
[[gnu::cold, gnu::noinline]] ScriptError spent_budget_error(Vm& vm, const CallFrame& frame,
                                                            std::uint64_t body_left);

// Called in a catch handler: the error that a run of `function`'s body
// fails with when its statement threw. A charge past the memory budget (a
// frame's room on the locals stack included) gives "script memory limit of
// {} bytes reached in {function}", a failed allocation "out of memory in
// {function}" with a line in the script log; anything else is thrown on.
[[gnu::cold]] ScriptError thrown_error(Vm& vm, EntryIndex function);

// The lowered executor (exec_lowered.cpp); `sig` is the signature of the
// frame's function.
SResult<ExecOutcome> execute_statements_lowered(Vm& vm, const CompiledCode& code,
                                                CallFrame& frame, StatementIndex start,
                                                const FunctionSignature& sig);

// A function's body run from its first statement to its end, as
// execute_statements_lowered runs it; false when it fails, with the error in
// `error`. With `out`, the return value is moved there on success, as
// move_return_value (call_internal.h) would move it.
bool run_body_lowered(Vm& vm, const CompiledCode& code, CallFrame& frame,
                      const FunctionSignature& sig, std::optional<ScriptError>& error,
                      Value* out);

}  // namespace qv7::script
