#pragma once
// The quick path of a function body's run: statements that call nothing,
// cannot fail and read nothing of where execution is, run one after the
// other with the hot state in registers (the quick stretch), and the body's
// closing return. The executor (exec_lowered.cpp) runs stretches between
// its slow statements; a script call (eval_lowered.cpp) runs its callee's
// body entry inside its own frame. Not for use outside the interpreter.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "script/call.h"
#include "script/call_frame.h"
#include "script/call_internal.h"
#include "script/compile.h"
#include "script/eval_lowered.h"
#include "script/eval_operators.h"
#include "script/exec_internal.h"
#include "script/lowered.h"
#include "script/memory_budget.h"
#include "script/script_error.h"
#include "script/value.h"
#include "script/value_readers.h"
#include "script/vm.h"

namespace qv7::script {

inline constexpr StatementIndex kNoStatement = ~StatementIndex{0};

// A body about to run its first statement: one entered from outside script
// code (no body running around it) starts an outermost call on the work
// meter; any other draws on the bucket as its caller does. Its own runaway
// budget is the QuickStretch's.
[[gnu::always_inline]] inline void enter_body_budget(Vm& vm, EntryIndex function) {
  if (vm.call_depth <= 1) [[unlikely]] {
    vm.work.start_outermost_call(function);
    vm.work.made_seen = script_bytes_made();
  }
}

// Whether the body's statements may take the quick path in a run at call
// depth `depth`: not state code that can suspend, no reference run, no
// profiling, no call trace, the depth below the limit.
[[gnu::always_inline]] inline bool quick_path_allowed_at(const Vm& vm, const CallFrame& frame,
                                                         const FunctionSignature& sig,
                                                         std::uint32_t depth) {
  const bool suspendable = frame.self_object.has_value() && sig.is_state;
  // The executor, profiling, the trace and the depth limit in one test.
  return !suspendable && depth < vm.quick_path_limit();
}

// The same for a run at the depth the Vm is at.
[[gnu::always_inline]] inline bool quick_path_allowed(const Vm& vm, const CallFrame& frame,
                                                      const FunctionSignature& sig) {
  return quick_path_allowed_at(vm, frame, sig, vm.call_depth);
}

// The core operator the instruction's function is, looked up and remembered
// in the instruction; None when its call cannot be computed in place.
CoreOperator find_operator(Vm& vm, const LoweredInstruction& in);

// What the quick path reads on every operand, kept in registers for a
// stretch: no statement on it calls anything, so neither the frame's locals
// nor the running object's values can move or change length meanwhile. The
// object's values are looked up on the first property operand.
struct QuickRegs {
  Value* locals = nullptr;
  std::size_t local_count = 0;
  Value* self = nullptr;  // null when the object has no live values
  std::size_t self_count = 0;
  bool self_known = false;
};

// Fills in the running object's values.
void quick_self_lookup(Vm& vm, const CallFrame& frame, QuickRegs& regs);

// The running object's property `slot`, or null when it has no live value
// there.
[[gnu::always_inline]] inline Value* quick_property(Vm& vm, const CallFrame& frame,
                                                    QuickRegs& regs, SlotIndex slot) {
  if (!regs.self_known) quick_self_lookup(vm, frame, regs);
  return slot < regs.self_count ? regs.self + slot : nullptr;
}

// Whether the frame holds every local the instruction's operands read, so
// that peek_quick reads them without a test each. When it does not, the
// statement takes the slow path, whose reads are tested one by one.
[[gnu::always_inline]] inline bool quick_operands_fit(const LoweredInstruction& in,
                                                      const QuickRegs& regs) {
  return in.locals_needed <= regs.local_count;
}

// As peek_lowered, over the stretch's registers, for an instruction whose
// operands fit the frame. The stretch of a body that reads no property of
// its object (kReadsSelf false) meets only Locals and constants, never null.
template <bool kReadsSelf>
[[gnu::always_inline]] inline const Value* peek_quick(Vm& vm, const LoweredOperand& operand,
                                                    const CallFrame& frame, QuickRegs& regs) {
  if constexpr (!kReadsSelf) return frame_operand(operand, regs.locals);
  switch (operand.kind) {
    case LoweredOperand::Kind::Local: return frame_operand(operand, regs.locals);
    case LoweredOperand::Kind::Const: return operand.constant;
    case LoweredOperand::Kind::Instance: {
      if (!regs.self_known) quick_self_lookup(vm, frame, regs);
      return operand.slot < regs.self_count ? object_operand(operand, regs.self) : nullptr;
    }
  }
  return nullptr;
}

// The instruction's operator applied in place, on the quick path, where no
// trace, profiling or the depth limit stands in the way: the instruction's
// remembered operator holds while no native has been registered since it
// was found. Empty when the statement must take the slow path.
template <bool kReadsSelf>
[[gnu::always_inline]] inline OperatorResult quick_operator(Vm& vm, const LoweredInstruction& in,
                                                           const CallFrame& frame,
                                                           QuickRegs& regs) {
  const CoreOperator op = in.epoch == vm.native_epoch ? in.core_operator : find_operator(vm, in);
  if (op == CoreOperator::None || !quick_operands_fit(in, regs)) return {};
  const Value* a = peek_quick<kReadsSelf>(vm, in.a, frame, regs);
  const Value* b = peek_quick<kReadsSelf>(vm, in.b, frame, regs);
  if (kReadsSelf && (a == nullptr || b == nullptr)) return {};
  return compute_operator(op, *a, *b);
}

// A statement that calls nothing, cannot fail and reads nothing of where
// execution is, run on the quick path; false when it must take the slow
// path (and then it has changed nothing). `following` is where execution
// goes on.
template <bool kReadsSelf>
[[gnu::always_inline]] inline bool run_quick(Vm& vm, const LoweredInstruction& in, CallFrame& frame,
                                             QuickRegs& regs, StatementIndex& following) {
  // The condition of most guards and loops first, by a plain test that the
  // processor predicts per statement, ahead of the table jump; no statement
  // after LetInstanceOperator has a quick form (see LoweredOp).
  if (in.op == LoweredOp::JumpIfNotOperator) [[likely]] {
    const OperatorResult r = quick_operator<kReadsSelf>(vm, in, frame, regs);
    if (r.kind == ValueTag::Empty) return false;
    // As arg_bool reads the Value: a Float is never true.
    if (r.kind == ValueTag::Float || r.integer == 0) following = in.target;
    return true;
  }
  if (in.op > LoweredOp::LetInstanceOperator) return false;
  switch (in.op) {
    case LoweredOp::Nothing: return true;
    case LoweredOp::Jump: following = in.target; return true;
    case LoweredOp::JumpIfNotOperand:
      if (!quick_operands_fit(in, regs)) return false;
      if (!arg_bool(*peek_quick<kReadsSelf>(vm, in.a, frame, regs))) following = in.target;
      return true;
    case LoweredOp::LetLocal: {
      if (!quick_operands_fit(in, regs)) return false;
      const Value& value = *peek_quick<kReadsSelf>(vm, in.a, frame, regs);
      // A copy that makes storage is work the quick path does not count:
      // the slow path takes it from the budget.
      if (value.charged_bytes() != 0) return false;
      if (in.slot < regs.local_count) regs.locals[in.slot] = value;
      return true;
    }
    case LoweredOp::LetLocalOperator: {
      const OperatorResult r = quick_operator<kReadsSelf>(vm, in, frame, regs);
      if (r.kind == ValueTag::Empty) return false;
      if (in.slot < regs.local_count) store_operator(regs.locals[in.slot], r);
      return true;
    }
    case LoweredOp::LetInstanceOperator: {
      if constexpr (!kReadsSelf) return false;
      const OperatorResult r = quick_operator<kReadsSelf>(vm, in, frame, regs);
      if (r.kind == ValueTag::Empty) return false;
      Value* property = quick_property(vm, frame, regs, in.slot);
      if (property == nullptr) return false;
      store_operator(*property, r);
      return true;
    }
    default: return false;
  }
}

// A return on the quick path, the one statement that ends a stretch: kept
// out of the stretch's loop, which only goes from statement to statement.
// False when it must take the slow path (and then it has changed nothing).
// kHandsOver: the returned value goes to `out` as move_return_value would
// take it from the frame, which is about to close and is read by nothing
// more; otherwise it is stored in the frame.
template <bool kReadsSelf, bool kHandsOver>
[[gnu::always_inline]] inline bool run_quick_return(Vm& vm, const FunctionSignature& sig,
                                                    const LoweredInstruction& in,
                                                    CallFrame& frame, QuickRegs& regs,
                                                    Value* out) {
  if (in.op == LoweredOp::ReturnOperand) {
    if (!quick_operands_fit(in, regs)) return false;
    // As store_return_value: an Empty value leaves the return value as it
    // is.
    const Value& value = *peek_quick<kReadsSelf>(vm, in.a, frame, regs);
    if constexpr (kHandsOver) {
      hand_over_return_value(sig, regs.locals, regs.local_count, value, *out);
    } else if (sig.return_slot && *sig.return_slot < regs.local_count &&
               !value.is(ValueTag::Empty)) {
      regs.locals[*sig.return_slot] = value;
    }
    return true;
  }
  if (in.op != LoweredOp::ReturnOperator) return false;
  const OperatorResult r = quick_operator<kReadsSelf>(vm, in, frame, regs);
  if (r.kind == ValueTag::Empty) return false;
  if (sig.return_slot && *sig.return_slot < regs.local_count) {
    store_operator(kHandsOver ? *out : regs.locals[*sig.return_slot], r);
  } else if constexpr (kHandsOver) {
    *out = Value();
  }
  return true;
}

// Where a stretch of quick statements stopped, and what it leaves to report;
// the body's runaway budget, which lives as long as the body's run.
struct QuickStretch {
  StatementIndex index = 0;
  std::uint64_t executed = 0;
  std::uint64_t body_left = kRunawayBudget;
  StatementIndex last = kNoStatement;  // the latest statement run, if any
};

// The statements a stretch may run before one of the two budgets (the
// body's, the work meter's bucket) is down to the unit the slow path fails
// on: one count in a register stands for both.
[[gnu::always_inline]] inline std::uint64_t stretch_allowance(const Vm& vm,
                                                              std::uint64_t body_left) {
  return std::min(body_left, vm.work.left);
}

// Takes the `used` statements a stretch ran from both budgets.
[[gnu::always_inline]] inline void take_stretch_work(Vm& vm, QuickStretch& stretch,
                                                     std::uint64_t used) {
  stretch.executed += used;
  stretch.body_left -= used;
  vm.work.left -= used;
}

// Runs statements on the quick path from `stretch.index` for as long as they
// have a quick form, with its own small loop so that the hot state stays in
// registers, the budgets included (nothing on the quick path calls out, so
// nothing else takes from them meanwhile). The statement that would exhaust
// a budget is left to the slow path, which reports the runaway. A return
// ends the stretch with its index past the end, its value left in the
// frame.
template <bool kReadsSelf>
[[gnu::always_inline]] inline void stretch_loop(Vm& vm, const FunctionSignature& sig,
                                                const LoweredInstruction* instructions,
                                                std::size_t count, CallFrame& frame,
                                                QuickStretch& stretch) {
  StatementIndex index = stretch.index;
  const std::uint64_t start_budget = stretch_allowance(vm, stretch.body_left);
  std::uint64_t budget = start_budget;
  StatementIndex last = stretch.last;
  QuickRegs regs;
  regs.locals = frame.locals.data();
  regs.local_count = frame.locals.size();
  while (index < count && budget > 1) {
    StatementIndex following = index + 1;
    if (!run_quick<kReadsSelf>(vm, instructions[index], frame, regs, following)) break;
    --budget;
    last = index;
    index = following;
  }
  if (index < count && budget > 1 &&
      run_quick_return<kReadsSelf, false>(vm, sig, instructions[index], frame, regs, nullptr)) {
    --budget;
    last = index;
    index = kNoStatement;
  }
  // Each statement run took one from both budgets.
  take_stretch_work(vm, stretch, start_budget - budget);
  stretch.index = index;
  stretch.last = last;
}

// Brings the record of where execution is up to date with the statements a
// stretch ran.
inline void report_stretch(Vm& vm, const LoweredCode& lowered, QuickStretch& stretch) {
  vm.statements_executed += stretch.executed;
  stretch.executed = 0;
  if (stretch.last != kNoStatement) {
    vm.current_statement = stretch.last;
    vm.current_offset = lowered.instructions[stretch.last].offset;
    stretch.last = kNoStatement;
  }
}

// The rest of a body's run after a stretch that stopped at `stretch.index`,
// through the executor; false when it fails, with the error in `error`.
// With `out`, the return value is moved there.
bool finish_quick_body(Vm& vm, const CompiledCode& code, const LoweredCode& lowered,
                       CallFrame& frame, const FunctionSignature& sig,
                       const QuickStretch& stretch, std::optional<ScriptError>& error,
                       Value* out);

// A function's body on the quick path after its first stretch, which
// stopped at `stretch.index` (run from the body's first statement, a return
// in it having handed its value to `out` already when `handed_over`): the
// record of where execution is brought up to date, and the body's closing
// return or the rest of its run through the executor. A return of a
// lowered value with calls in it (the other half of a recursive function)
// is the slow-path statement that ends most bodies: it is run here as the
// executor runs it, the run ending with it. False when the body fails, with
// the error in `error`; with `out`, the return value moved there. `rest()`
// runs every other body on through the executor (finish_quick_body).
template <class Rest>
[[gnu::always_inline]] inline bool finish_first_stretch(Vm& vm, const LoweredCode& lowered,
                                                        CallFrame& frame,
                                                        const FunctionSignature& sig,
                                                        QuickStretch& stretch, bool handed_over,
                                                        std::optional<ScriptError>& error,
                                                        Value* out, Rest&& rest) {
  if (stretch.index >= lowered.instructions.size()) {
    report_stretch(vm, lowered, stretch);
    if (out != nullptr && !handed_over) move_return_value(sig, frame, *out);
    return true;
  }
  const LoweredInstruction& in = lowered.instructions[stretch.index];
  if (in.op != LoweredOp::Return || in.expression == kNoExpression ||
      stretch_allowance(vm, stretch.body_left) <= 1) {
    return rest();
  }
  // Counted with the stretch, as the latest statement run.
  take_stretch_work(vm, stretch, 1);
  stretch.last = stretch.index;
  report_stretch(vm, lowered, stretch);
  Value value;
  if (!evaluate_lowered(vm, lowered, in.expression, frame, value, error)) return false;
  if (out != nullptr) {
    hand_over_return_value(sig, frame, std::move(value), *out);
  } else {
    store_return_value(sig, frame, std::move(value));
  }
  return true;
}

}  // namespace qv7::script
