// The executor over the lowered form: one loop, one dispatch per statement,
// the statement index and instruction array in locals of the loop, and
// everything rare (errors, profiling, the statement runner) out of line.
// Around each statement it keeps the record of where execution is, the
// body's runaway budget and the work meter, the profile count and, for state code, the test that stops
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
#include "script/core_natives.h"
#include "script/eval.h"
#include "script/eval_internal.h"
#include "script/eval_lowered.h"
#include "script/eval_operators.h"
#include "script/exec_internal.h"
#include "script/lowered.h"
#include "script/memory_budget.h"
#include "script/objects.h"
#include "script/quick_body.h"
#include "script/value_readers.h"
#include "script/vm.h"

namespace qv7::script {
namespace {

// The running object's property values, when it has live ones.
std::vector<Value>* self_values(Vm& vm, const CallFrame& frame) {
  if (!frame.self_object) return nullptr;
  return vm.db.objects.at(*frame.self_object).live_values();
}

// What a local past the frame's end reads as. At namespace scope, so that
// reading it costs no initialisation test.
const Value kEmptyLocal;

// Where an operand's value lives; null when an Instance operand cannot be
// read in place (no object, no live values, a slot past them).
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

// How an assignment `S = S $ T` went when tried in place.
enum class InPlace : std::uint8_t { NotApplicable, Done, Failed };

// `S = S $ T` for an operator instruction assigning to `target` (null when
// the place cannot be reached), where the first operand is that same place,
// the second is read in place, and the join's handler is the core one with
// nothing watching calls: T appended to S where S lives, the join native's
// result without copying S. When not applicable nothing has happened.
[[gnu::noinline]] InPlace append_in_place(Vm& vm, const LoweredInstruction& in, Value* target,
                                          const CallFrame& frame,
                                          std::optional<ScriptError>& error) {
  if (target == nullptr) return InPlace::NotApplicable;
  const FunctionSignature& sig = signature_of(vm, in.function);
  if (sig.params.size() != 2) return InPlace::NotApplicable;
  const NativeFn native = direct_native(vm, sig, in.function);
  if (native == nullptr || text_native_of(vm, in.function, native) != TextNative::Join) {
    return InPlace::NotApplicable;
  }
  const Value* tail = peek_lowered(vm, in.b, frame);
  if (tail == nullptr) return InPlace::NotApplicable;
  SResult<void> appended = append_joined_text(vm, *target, *tail);
  if (appended.ok()) return InPlace::Done;
  error = std::move(appended).error();
  return InPlace::Failed;
}

// The local an operator instruction assigns to, when its first operand is
// that same local.
Value* own_local_operand(const LoweredInstruction& in, CallFrame& frame) {
  if (in.a.kind != LoweredOperand::Kind::Local || in.a.slot != in.slot) return nullptr;
  return in.slot < frame.locals.size() ? &frame.locals[in.slot] : nullptr;
}

// The property of the running object an operator instruction assigns to,
// when its first operand is that same property.
Value* own_property_operand(Vm& vm, const LoweredInstruction& in, const CallFrame& frame) {
  if (in.a.kind != LoweredOperand::Kind::Instance || in.a.slot != in.slot) return nullptr;
  std::vector<Value>* values = self_values(vm, frame);
  return values != nullptr && in.slot < values->size() ? &(*values)[in.slot] : nullptr;
}

[[gnu::noinline]] void count_statement(Vm& vm, const CallFrame& frame) {
  vm.statement_counts[frame.function] += 1;
}

}  // namespace

[[gnu::noinline]] CoreOperator find_operator(Vm& vm, const LoweredInstruction& in) {
  const FunctionSignature& sig = signature_of(vm, in.function);
  if (sig.params.size() != 2) return CoreOperator::None;
  if (remember_native(vm, sig, in.function, in) == nullptr) return CoreOperator::None;
  return in.core_operator;
}

[[gnu::noinline]] void quick_self_lookup(Vm& vm, const CallFrame& frame, QuickRegs& regs) {
  std::vector<Value>* values = self_values(vm, frame);
  regs.self = values != nullptr ? values->data() : nullptr;
  regs.self_count = values != nullptr ? values->size() : 0;
  regs.self_known = true;
}

namespace {

// The stretch in a function of its own, where a loop has the registers to
// itself; a return leaves its value in the frame.
template <bool kReadsSelf>
[[gnu::noinline]] void quick_stretch(Vm& vm, const FunctionSignature& sig,
                                     const LoweredInstruction* instructions, std::size_t count,
                                     CallFrame& frame, QuickStretch& stretch) {
  stretch_loop<kReadsSelf>(vm, sig, instructions, count, frame, stretch);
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

// The run from `stretch.index` on, with whatever statements the stretch ran
// still to report; `stretched` when that stretch ran on the quick path up to
// a statement that has to take the slow one. The body's runaway budget is
// the stretch's; the work meter's bucket is read and written in the Vm,
// where the calls a statement makes take from it too.
SResult<ExecOutcome> run_lowered(Vm& vm, const CompiledCode& code, const LoweredCode& lowered,
                                 CallFrame& frame, const FunctionSignature& sig,
                                 QuickStretch stretch, bool stretched) {
  const LoweredInstruction* const instructions = lowered.instructions.data();
  const std::size_t count = lowered.instructions.size();
  const bool suspendable = frame.self_object.has_value() && sig.is_state;
  // The reference run takes the evaluator's way for every statement.
  const bool reference = vm.executor() == Executor::TreeWalker;
  const auto quick_allowed = [&] { return quick_path_allowed(vm, frame, sig); };
  // Statements run on the quick path leave the record of where execution is
  // (the count of statements, the current statement and its offset) to be
  // brought up to date before anything that could read it runs: a
  // statement on the slow path, or the end of the run.
  bool quick = quick_allowed();
  const auto report = [&] { report_stretch(vm, lowered, stretch); };
  if (!quick) report();
  std::optional<ScriptError> error;
  StatementIndex index = stretch.index;
  while (index < count) {
    if (quick) {
      // A stretch the caller ran already stopped here.
      if (!stretched) {
        stretch.index = index;
        run_quick_stretch(vm, sig, lowered, frame, stretch);
        index = stretch.index;
        if (index >= count) break;
      }
      stretched = false;
      report();
    }
    const LoweredInstruction& in = instructions[index];
    ++vm.statements_executed;
    vm.work.charge_made(script_bytes_made());
    // Tested before taking, so that a bucket a nested call emptied (its
    // error dropped by a native that raised it) stays empty.
    if (stretch.body_left <= 1 || vm.work.left <= 1) [[unlikely]] {
      return core::Err{spent_budget_error(vm, frame, stretch.body_left)};
    }
    --stretch.body_left;
    --vm.work.left;
    vm.current_statement = index;
    vm.current_offset = in.offset;
    if (vm.profiling()) [[unlikely]] count_statement(vm, frame);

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
        const InPlace appended =
            append_in_place(vm, in, own_local_operand(in, frame), frame, error);
        if (appended == InPlace::Failed) return core::Err{std::move(*error)};
        if (appended == InPlace::Done) break;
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
        const InPlace appended =
            append_in_place(vm, in, own_property_operand(vm, in, frame), frame, error);
        if (appended == InPlace::Failed) return core::Err{std::move(*error)};
        if (appended == InPlace::Done) break;
        [[fallthrough]];
      }
      case LoweredOp::LetInstanceExpression: {
        Value value;
        if (!instruction_value(vm, lowered, in, *in.value, frame, value, error)) {
          return core::Err{std::move(*error)};
        }
        // The value's calls may have changed the object's values, or
        // destroyed it: found again for the store, which a property out of
        // reach skips.
        std::vector<Value>* values = self_values(vm, frame);
        if (values != nullptr && in.slot < values->size()) (*values)[in.slot] = std::move(value);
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

// The run through the executor from `stretch.index`, `stretched` as
// run_lowered takes it; with `out`, the return value moved there.
[[gnu::always_inline]] inline bool finish_body(Vm& vm, const CompiledCode& code, const LoweredCode& lowered,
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
  enter_body_budget(vm, frame.function);
  const ScriptMemoryMode script_code(true);
  QuickStretch stretch;
  stretch.index = start;
  try {
    return run_lowered(vm, code, lowered_form(code), frame, sig, stretch, false);
  } catch (...) {
    return core::Err{thrown_error(vm, frame.function)};
  }
}

bool finish_quick_body(Vm& vm, const CompiledCode& code, const LoweredCode& lowered,
                       CallFrame& frame, const FunctionSignature& sig,
                       const QuickStretch& stretch, std::optional<ScriptError>& error,
                       Value* out) {
  return finish_body(vm, code, lowered, frame, sig, stretch, true, error, out);
}

bool run_body_lowered(Vm& vm, const CompiledCode& code, CallFrame& frame,
                      const FunctionSignature& sig, std::optional<ScriptError>& error,
                      Value* out) {
  const LoweredCode& lowered = lowered_form(code);
  enter_body_budget(vm, frame.function);
  QuickStretch stretch;
  try {
    if (quick_path_allowed(vm, frame, sig)) {
      run_quick_stretch(vm, sig, lowered, frame, stretch);
      return finish_first_stretch(vm, lowered, frame, sig, stretch, false, error, out, [&] {
        return finish_body(vm, code, lowered, frame, sig, stretch, true, error, out);
      });
    }
    return finish_body(vm, code, lowered, frame, sig, stretch, false, error, out);
  } catch (...) {
    error = thrown_error(vm, frame.function);
    return false;
  }
}

}  // namespace qv7::script
