// The executor over the lowered form: one loop, one dispatch per statement,
// the statement index and instruction array in locals of the loop, and
// everything rare (errors, profiling, the statement runner) out of line.
// Around each statement it keeps the record of where execution is, the
// runaway budget, the profile count and, for state code, the test that stops
// the run once the object waits or changed state.
//
// The operator instructions compute a core operator in place under exactly
// the conditions the evaluator's in-place operators use (the registered
// handler is still the core one, the operands are of its kinds, no call
// trace, no profiling, the depth below the limit). When any condition fails
// the statement runs through the evaluator from its node instead; nothing
// has been changed by then, since reading the operands has no effect.

#include <utility>

#include "script/call_internal.h"
#include "script/eval.h"
#include "script/eval_internal.h"
#include "script/eval_lowered.h"
#include "script/eval_operators.h"
#include "script/exec_internal.h"
#include "script/lowered.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"

namespace qv7::script {
namespace {

// The running object's property values, when it has live ones.
std::vector<Value>* self_values(Vm& vm, const CallFrame& frame) {
  if (!frame.self_object) return nullptr;
  return vm.db.objects.at(*frame.self_object).live_values();
}

// Where an operand's value lives; null when an Instance operand cannot be
// read in place (no object, no live values, a slot past them).
// What a local past the frame's end reads as. At namespace scope, so that
// reading it costs no initialisation test.
const Value kEmptyLocal;

[[gnu::always_inline]] inline const Value* peek_lowered(Vm& vm, const LoweredOperand& operand,
                                                      const CallFrame& frame) {
  switch (operand.kind) {
    case LoweredOperand::Kind::Local:
      return operand.slot < frame.locals.size() ? &frame.locals[operand.slot] : &kEmptyLocal;
    case LoweredOperand::Kind::Const: return operand.constant;
    case LoweredOperand::Kind::Instance: {
      const std::vector<Value>* values = self_values(vm, frame);
      if (values == nullptr || operand.slot >= values->size()) return nullptr;
      return &(*values)[operand.slot];
    }
  }
  return nullptr;
}

// The instruction's operator applied in place; Empty when the statement must
// run through the evaluator.
[[gnu::always_inline]] inline OperatorResult lowered_operator(Vm& vm,
                                                             const LoweredInstruction& in,
                                                             const CallFrame& frame) {
  const Value* a = peek_lowered(vm, in.a, frame);
  if (a == nullptr) return {};
  const Value* b = peek_lowered(vm, in.b, frame);
  if (b == nullptr) return {};
  const FunctionSignature& sig = signature_of(vm, in.function);
  if (sig.params.size() != 2) return {};
  const NativeFn native = direct_native(vm, sig, in.function);
  if (native == nullptr) return {};
  return compute_operator(operator_of(vm, in.function, native), *a, *b);
}

constexpr StatementIndex kNoStatement = ~StatementIndex{0};

[[gnu::noinline]] void count_statement(Vm& vm, const CallFrame& frame) {
  vm.statement_counts[frame.function] += 1;
}

// The core operator the instruction's function is, looked up and remembered
// in the instruction; None when its call cannot be computed in place.
[[gnu::noinline]] CoreOperator find_operator(Vm& vm, const LoweredInstruction& in) {
  const FunctionSignature& sig = signature_of(vm, in.function);
  if (sig.params.size() != 2) return CoreOperator::None;
  if (remember_native(vm, sig, in.function, in) == nullptr) return CoreOperator::None;
  return in.core_operator;
}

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

[[gnu::noinline]] void quick_self_lookup(Vm& vm, const CallFrame& frame, QuickRegs& regs) {
  std::vector<Value>* values = self_values(vm, frame);
  regs.self = values != nullptr ? values->data() : nullptr;
  regs.self_count = values != nullptr ? values->size() : 0;
  regs.self_known = true;
}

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
  switch (in.op) {
    case LoweredOp::Nothing: return true;
    case LoweredOp::Jump: following = in.target; return true;
    case LoweredOp::JumpIfNotOperand:
      if (!quick_operands_fit(in, regs)) return false;
      if (!arg_bool(*peek_quick<kReadsSelf>(vm, in.a, frame, regs))) following = in.target;
      return true;
    case LoweredOp::JumpIfNotOperator: {
      const OperatorResult r = quick_operator<kReadsSelf>(vm, in, frame, regs);
      if (r.kind == ValueTag::Empty) return false;
      // As arg_bool reads the Value: a Float is never true.
      if (r.kind == ValueTag::Float || r.integer == 0) following = in.target;
      return true;
    }
    case LoweredOp::LetLocal:
      if (!quick_operands_fit(in, regs)) return false;
      if (in.slot < regs.local_count) regs.locals[in.slot] = *peek_quick<kReadsSelf>(vm, in.a, frame, regs);
      return true;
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
// With `out`, the returned value goes there as move_return_value would take
// it from the frame, which is about to close and is read by nothing more.
template <bool kReadsSelf>
[[gnu::always_inline]] inline bool run_quick_return(Vm& vm, const FunctionSignature& sig,
                                                    const LoweredInstruction& in,
                                                    CallFrame& frame, QuickRegs& regs,
                                                    Value* out) {
  const bool has_slot = sig.return_slot && *sig.return_slot < regs.local_count;
  if (in.op == LoweredOp::ReturnOperand) {
    if (!quick_operands_fit(in, regs)) return false;
    // As store_return_value: an Empty value leaves the return value as it
    // is.
    const Value& value = *peek_quick<kReadsSelf>(vm, in.a, frame, regs);
    if (out != nullptr) {
      if (!has_slot) {
        *out = Value();
      } else if (value.is(ValueTag::Empty)) {
        *out = std::move(regs.locals[*sig.return_slot]);
      } else {
        *out = value;
      }
    } else if (has_slot && !value.is(ValueTag::Empty)) {
      regs.locals[*sig.return_slot] = value;
    }
    return true;
  }
  if (in.op != LoweredOp::ReturnOperator) return false;
  const OperatorResult r = quick_operator<kReadsSelf>(vm, in, frame, regs);
  if (r.kind == ValueTag::Empty) return false;
  if (out != nullptr) {
    if (has_slot) {
      store_operator(*out, r);
    } else {
      *out = Value();
    }
  } else if (has_slot) {
    store_operator(regs.locals[*sig.return_slot], r);
  }
  return true;
}

// Where a stretch of quick statements stopped, and what it leaves to report.
struct QuickStretch {
  StatementIndex index = 0;
  std::uint64_t budget = 0;
  std::uint64_t executed = 0;
  StatementIndex last = kNoStatement;  // the latest statement run, if any
};

// Runs statements on the quick path from `stretch.index` for as long as they
// have a quick form, with its own small loop so that the hot state stays in
// registers. The statement that would exhaust the budget is left to the
// slow path, which reports the runaway. A return ends the stretch with
// its index past the end.
template <bool kReadsSelf>
[[gnu::always_inline]] inline void stretch_loop(Vm& vm, const FunctionSignature& sig,
                                                const LoweredInstruction* instructions,
                                                std::size_t count, CallFrame& frame,
                                                QuickStretch& stretch, Value* out) {
  StatementIndex index = stretch.index;
  std::uint64_t budget = stretch.budget;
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
      run_quick_return<kReadsSelf>(vm, sig, instructions[index], frame, regs, out)) {
    --budget;
    last = index;
    index = kNoStatement;
  }
  // Each statement run took one from the budget.
  stretch.executed += stretch.budget - budget;
  stretch.index = index;
  stretch.budget = budget;
  stretch.last = last;
}

// The stretch on its own, for a run that goes on past a slow statement.
template <bool kReadsSelf>
[[gnu::noinline]] void quick_stretch(Vm& vm, const FunctionSignature& sig,
                                     const LoweredInstruction* instructions, std::size_t count,
                                     CallFrame& frame, QuickStretch& stretch) {
  stretch_loop<kReadsSelf>(vm, sig, instructions, count, frame, stretch, nullptr);
}

// The stretch for the body: one without the running object's values in
// registers when no quick statement of the body reads them.
void run_quick_stretch(Vm& vm, const FunctionSignature& sig, const LoweredCode& lowered,
                       CallFrame& frame, QuickStretch& stretch) {
  const LoweredInstruction* instructions = lowered.instructions.data();
  const std::size_t count = lowered.instructions.size();
  if (lowered.reads_self) {
    quick_stretch<true>(vm, sig, instructions, count, frame, stretch);
  } else {
    quick_stretch<false>(vm, sig, instructions, count, frame, stretch);
  }
}

// Brings the record of where execution is up to date with the statements a
// stretch ran.
void report_stretch(Vm& vm, const CompiledCode& code, QuickStretch& stretch) {
  vm.statements_executed += stretch.executed;
  stretch.executed = 0;
  if (stretch.last != kNoStatement) {
    vm.current_statement = stretch.last;
    vm.current_offset = stretch.last < code.offsets.size() ? code.offsets[stretch.last] : 0;
    stretch.last = kNoStatement;
  }
}

[[gnu::noinline]] SResult<Value> evaluate_node(Vm& vm, const IrNode& node, CallFrame& frame) {
  return evaluate_expression(vm, node, frame, no_context());
}

// The instruction's value (the condition, the assigned or returned value, or
// the statement itself for an Expression) into `out`: through its lowered
// form when it has one, else through the evaluator from `node`. False when
// it fails, with the error in `error`.
bool instruction_value(Vm& vm, const LoweredCode& lowered, const LoweredInstruction& in,
                       const IrNode& node, CallFrame& frame, Value& out,
                       std::optional<ScriptError>& error) {
  if (in.expression != kNoExpression) {
    return evaluate_lowered(vm, lowered, in.expression, frame, out, error);
  }
  SResult<Value> value = evaluate_node(vm, node, frame);
  if (!value.ok()) {
    error = std::move(value).error();
    return false;
  }
  out = std::move(*value);
  return true;
}

// The run from `stretch.index` on, with `stretch.budget` left and whatever
// statements the stretch ran still to report; `stretched` when that stretch
// ran on the quick path up to a statement that has to take the slow one.
SResult<ExecOutcome> run_lowered(Vm& vm, const CompiledCode& code, const LoweredCode& lowered,
                                 CallFrame& frame, const FunctionSignature& sig,
                                 QuickStretch stretch, bool stretched) {
  const LoweredInstruction* const instructions = lowered.instructions.data();
  const std::size_t count = lowered.instructions.size();
  const bool suspendable = frame.self_object.has_value() && sig.is_state;
  // The reference run takes the evaluator's way for every statement.
  const bool reference = vm.executor == Executor::TreeWalker;
  const auto quick_allowed = [&] { return quick_path_allowed(vm, frame, sig); };
  // Statements run on the quick path leave the record of where execution is
  // (the count of statements, the current statement and its offset) to be
  // brought up to date before anything that could read it runs: a
  // statement on the slow path, or the end of the run.
  bool quick = quick_allowed();
  const auto report = [&] { report_stretch(vm, code, stretch); };
  if (!quick) report();
  std::uint64_t budget = stretch.budget;
  std::optional<ScriptError> error;
  StatementIndex index = stretch.index;
  while (index < count) {
    if (quick) {
      // A stretch the caller ran already stopped here.
      if (!stretched) {
        stretch.index = index;
        stretch.budget = budget;
        run_quick_stretch(vm, sig, lowered, frame, stretch);
        index = stretch.index;
        budget = stretch.budget;
        if (index >= count) break;
      }
      stretched = false;
      report();
    }
    const LoweredInstruction& in = instructions[index];
    ++vm.statements_executed;
    if (--budget == 0) [[unlikely]] return core::Err{runaway_error(vm, frame)};
    vm.current_statement = index;
    vm.current_offset = index < code.offsets.size() ? code.offsets[index] : 0;
    if (vm.profiling) [[unlikely]] count_statement(vm, frame);

    StatementIndex following = index + 1;
    bool ends = false;
    switch (reference ? LoweredOp::Statement : in.op) {
      case LoweredOp::Nothing: break;
      case LoweredOp::Jump: following = in.target; break;
      case LoweredOp::JumpIfNotOperator: {
        const OperatorResult r = lowered_operator(vm, in, frame);
        if (r.kind != ValueTag::Empty) {
          if (!arg_bool(operator_value(r))) following = in.target;
          break;
        }
        [[fallthrough]];
      }
      case LoweredOp::JumpIfNot: {
        Value condition;
        if (!instruction_value(vm, lowered, in, *in.value, frame, condition, error)) {
          return core::Err{std::move(*error)};
        }
        if (!arg_bool(condition)) following = in.target;
        break;
      }
      case LoweredOp::JumpIfNotOperand:
        if (!arg_bool(*peek_lowered(vm, in.a, frame))) following = in.target;
        break;
      case LoweredOp::LetLocal: {
        if (in.slot < frame.locals.size()) {
          const Value* value = peek_lowered(vm, in.a, frame);
          frame.locals[in.slot] = Value(*value);
        }
        break;
      }
      case LoweredOp::LetLocalOperator: {
        const OperatorResult r = lowered_operator(vm, in, frame);
        if (r.kind != ValueTag::Empty) {
          if (in.slot < frame.locals.size()) store_operator(frame.locals[in.slot], r);
          break;
        }
        [[fallthrough]];
      }
      case LoweredOp::LetLocalExpression: {
        Value value;
        if (!instruction_value(vm, lowered, in, *in.value, frame, value, error)) {
          return core::Err{std::move(*error)};
        }
        if (in.slot < frame.locals.size()) frame.locals[in.slot] = std::move(value);
        break;
      }
      case LoweredOp::LetInstanceOperator: {
        const OperatorResult r = lowered_operator(vm, in, frame);
        if (r.kind != ValueTag::Empty) {
          std::vector<Value>* values = self_values(vm, frame);
          if (values != nullptr && in.slot < values->size()) {
            store_operator((*values)[in.slot], r);
            break;
          }
        }
        SResult<Value> value = evaluate_node(vm, *in.node, frame);
        if (!value.ok()) return core::Err{std::move(value).error()};
        break;
      }
      case LoweredOp::LetContext:
        if (!assign_to_context(vm, lowered, in, frame, error)) return core::Err{std::move(*error)};
        break;
      case LoweredOp::ReturnOperand:
        store_return_value(sig, frame, Value(*peek_lowered(vm, in.a, frame)));
        ends = true;
        break;
      case LoweredOp::ReturnOperator: {
        const OperatorResult r = lowered_operator(vm, in, frame);
        if (r.kind != ValueTag::Empty) {
          store_return_value(sig, frame, operator_value(r));
          ends = true;
          break;
        }
        [[fallthrough]];
      }
      case LoweredOp::Return: {
        Value value;
        if (!instruction_value(vm, lowered, in, *in.value, frame, value, error)) {
          return core::Err{std::move(*error)};
        }
        store_return_value(sig, frame, std::move(value));
        ends = true;
        break;
      }
      case LoweredOp::End: ends = true; break;
      case LoweredOp::Expression: {
        Value value;
        if (!instruction_value(vm, lowered, in, *in.node, frame, value, error)) {
          return core::Err{std::move(*error)};
        }
        break;
      }
      case LoweredOp::Statement: {
        SResult<ExecStep> step = run_statement(vm, code, index, frame);
        if (!step.ok()) return core::Err{std::move(step).error()};
        if (step->kind == ExecStep::Kind::Jump) following = step->target;
        ends = step->kind == ExecStep::Kind::End;
        break;
      }
    }

    if (suspendable) {
      const ObjId object = *frame.self_object;
      if (vm.state_changed.erase(object) > 0) return ExecOutcome{ExecFinished{}};
      if (vm.latent_waits.contains(object)) return ExecOutcome{ExecSuspended{following}};
    }
    if (ends) return ExecOutcome{ExecFinished{}};
    index = following;
    // A statement's calls may have turned profiling on.
    quick = quick_allowed();
  }
  report();
  return ExecOutcome{ExecFinished{}};
}

// The rest of a body's run after whatever stretch `stretch` holds, through
// the executor; false when it fails, with the error in `error`. With `out`,
// the return value is moved there.
[[gnu::noinline]] bool finish_body(Vm& vm, const CompiledCode& code, const LoweredCode& lowered,
                                   CallFrame& frame, const FunctionSignature& sig,
                                   const QuickStretch& stretch, bool stretched,
                                   std::optional<ScriptError>& error, Value* out) {
  SResult<ExecOutcome> outcome = run_lowered(vm, code, lowered, frame, sig, stretch, stretched);
  if (!outcome.ok()) {
    error = std::move(outcome).error();
    return false;
  }
  if (out != nullptr) move_return_value(sig, frame, *out);
  return true;
}

}  // namespace

SResult<ExecOutcome> execute_statements_lowered(Vm& vm, const CompiledCode& code,
                                                CallFrame& frame, StatementIndex start,
                                                const FunctionSignature& sig) {
  QuickStretch stretch;
  stretch.index = start;
  stretch.budget = kRunawayBudget;
  return run_lowered(vm, code, lowered_form(code), frame, sig, stretch, false);
}

bool run_body_executor(Vm& vm, const CompiledCode& code, const LoweredCode& lowered,
                       CallFrame& frame, const FunctionSignature& sig,
                       std::optional<ScriptError>& error, Value* out) {
  QuickStretch stretch;
  stretch.budget = kRunawayBudget;
  return finish_body(vm, code, lowered, frame, sig, stretch, false, error, out);
}

// A function's body on the quick path from its first statement, the stretch
// run in this function's own registers. A body that reaches its end on the
// quick path (a leaf function's test and return, most often) finishes here,
// without the executor's set-up.
template <bool kReadsSelf>
[[gnu::noinline]] bool run_quick_body(Vm& vm, const CompiledCode& code, const LoweredCode& lowered,
                                      CallFrame& frame, const FunctionSignature& sig,
                                      std::optional<ScriptError>& error, Value* out) {
  QuickStretch stretch;
  stretch.budget = kRunawayBudget;
  const std::size_t count = lowered.instructions.size();
  stretch_loop<kReadsSelf>(vm, sig, lowered.instructions.data(), count, frame, stretch, out);
  if (stretch.index >= count) {
    report_stretch(vm, code, stretch);
    // A return in the stretch has handed its value over already; a body
    // that ran off its end has not.
    if (out != nullptr && stretch.index != kNoStatement) move_return_value(sig, frame, *out);
    return true;
  }
  // A return of a value with calls in it (the other half of a recursive
  // function) is the slow-path statement that ends most bodies: it is run
  // here as the executor runs it, the run ending with it.
  const LoweredInstruction& in = lowered.instructions[stretch.index];
  if (in.op != LoweredOp::Return || stretch.budget <= 1) {
    return finish_body(vm, code, lowered, frame, sig, stretch, true, error, out);
  }
  // Counted with the stretch, as the latest statement run.
  stretch.executed += 1;
  stretch.last = stretch.index;
  report_stretch(vm, code, stretch);
  Value value;
  const bool ok = in.expression != kNoExpression
                      ? evaluate_lowered(vm, lowered, in.expression, frame, value, error)
                      : instruction_value(vm, lowered, in, *in.value, frame, value, error);
  if (!ok) return false;
  if (out != nullptr) {
    hand_over_return_value(sig, frame, std::move(value), *out);
  } else {
    store_return_value(sig, frame, std::move(value));
  }
  return true;
}

template bool run_quick_body<true>(Vm&, const CompiledCode&, const LoweredCode&, CallFrame&,
                                   const FunctionSignature&, std::optional<ScriptError>&, Value*);
template bool run_quick_body<false>(Vm&, const CompiledCode&, const LoweredCode&, CallFrame&,
                                    const FunctionSignature&, std::optional<ScriptError>&,
                                    Value*);

}  // namespace qv7::script
