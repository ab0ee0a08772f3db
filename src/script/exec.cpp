// Statements run from their nodes: control flow carried out here, every
// other statement handed to the evaluator. The executor's loop
// (exec_lowered.cpp) sends here what its instructions have no fast form for,
// and every statement of a reference run.

#include "script/exec.h"

#include <fmt/format.h>

#include <new>
#include <utility>

#include "core/text.h"
#include "script/call.h"
#include "script/eval.h"
#include "script/eval_internal.h"
#include "script/exec_internal.h"
#include "script/exec_iterator.h"
#include "script/memory_budget.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"

namespace qv7::script {
namespace {

// A switch value against a case label: numbers match across Byte and Int and
// texts ignore ASCII letter case; everything else must be of one kind and
// equal, NaN never and Empty always.
bool case_matches(const Value& a, const Value& b) {
  // Byte and Int are compared by value before the tags are looked at, so a Byte 3 matches an Int 3
  // although their kinds differ.
  const bool a_number = a.is(ValueTag::Byte) || a.is(ValueTag::Int);
  const bool b_number = b.is(ValueTag::Byte) || b.is(ValueTag::Int);
  if (a_number && b_number) return arg_int(a) == arg_int(b);
  // From here on both values have one tag, so the switch can read b with the same accessor as a.
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case ValueTag::Empty: return true;
    case ValueTag::Str: return core::ascii_iequals(a.as_str(), b.as_str());
    case ValueTag::Object: return a.as_object() == b.as_object();
    // Two delegates match only when both the object and the function agree; the same function
    // bound to another object is a different case.
    case ValueTag::Delegate:
      return a.delegate_object() == b.delegate_object() &&
             a.delegate_function() == b.delegate_function();
    default: return values_equal(a, b);
  }
}

// The value is evaluated before anything is stored, so a failing expression leaves the frame's
// return value untouched and passes its error up.
SResult<ExecStep> run_return(Vm& vm, const ir::Return& node, CallFrame& frame) {
  QV7_TRY(Value value, evaluate_expression(vm, *node.value, frame, no_context()));
  store_return_value(vm, frame, std::move(value));
  return ExecStep::end();
}

// Tests one label against the value that run_statement's Switch branch left in frame.extras, so a
// Switch must have run first in this frame. The switch expression is not evaluated again, but the
// label is, each time it is reached. With a switch value of 3, label 3 goes on to the next
// statement and label 4 jumps to node.target.
SResult<ExecStep> run_case(Vm& vm, const ir::Case& node, CallFrame& frame) {
  if (node.is_default()) return ExecStep::next();
  QV7_TRY(const Value value, evaluate_expression(vm, *node.value, frame, no_context()));
  return case_matches(frame.extras.switch_value(), value) ? ExecStep::next()
                                                          : ExecStep::jump(node.target);
}

// The label is an expression, so its target is looked up by name at run time. An unknown label is
// no ScriptError: it is logged and the body ends as a plain return would.
SResult<ExecStep> run_goto_label(Vm& vm, const CompiledCode& code, const ir::GotoLabel& node,
                             CallFrame& frame) {
  QV7_TRY(const Value value, evaluate_expression(vm, *node.label, frame, no_context()));
  const Name label = arg_name(value);
  if (const auto found = code.labels.find(label); found != code.labels.end()) {
    return ExecStep::jump(found->second);
  }
  push_script_log(vm, fmt::format("{}: no label {}", function_full_name(vm.db, frame.function),
                                  vm.db.name_text_or_bad(label)));
  return ExecStep::end();
}

// A false condition is only logged and execution goes on; only a failure in evaluating the
// condition itself stops the statement.
SResult<ExecStep> run_assert(Vm& vm, const ir::Assert& node, CallFrame& frame) {
  QV7_TRY(const Value value, evaluate_expression(vm, *node.condition, frame, no_context()));
  if (!arg_bool(value)) {
    push_script_log(vm, fmt::format("{}: assertion failed at line {}",
                                    function_full_name(vm.db, frame.function), node.line));
  }
  return ExecStep::next();
}

}  // namespace

// One statement; kept out of the loop so the loop's own frame stays small on
// the recursive path of nested calls.
SResult<ExecStep> run_statement(Vm& vm, const CompiledCode& code, StatementIndex index,
                            CallFrame& frame) {
  const IrNode& statement = code.statements[index];
  switch (statement.kind()) {
    // These do nothing when reached; GotoLabel finds its targets through code.labels.
    case IrKind::Nothing:
    case IrKind::EndParms:
    case IrKind::LabelTable: return ExecStep::next();
    case IrKind::Jump: return ExecStep::jump(statement.as<ir::Jump>().target);
    case IrKind::JumpIfNot: {
      const auto& node = statement.as<ir::JumpIfNot>();
      QV7_TRY(const Value condition, evaluate_expression(vm, *node.condition, frame, no_context()));
      return arg_bool(condition) ? ExecStep::next() : ExecStep::jump(node.target);
    }
    case IrKind::Return: return run_return(vm, statement.as<ir::Return>(), frame);
    // Both end the body without storing a return value.
    case IrKind::ReturnNothing:
    case IrKind::Stop: return ExecStep::end();
    case IrKind::Switch: {
      QV7_TRY(Value value,
              evaluate_expression(vm, *statement.as<ir::Switch>().value, frame, no_context()));
      frame.extras.set_switch_value(std::move(value));
      return ExecStep::next();
    }
    case IrKind::Case: return run_case(vm, statement.as<ir::Case>(), frame);
    case IrKind::GotoLabel: return run_goto_label(vm, code, statement.as<ir::GotoLabel>(), frame);
    case IrKind::Assert: return run_assert(vm, statement.as<ir::Assert>(), frame);
    case IrKind::Iterator: {
      // A returned index means jump there; no index means go on with the next statement.
      QV7_TRY(const std::optional<StatementIndex> jump,
              start_foreach(vm, statement.as<ir::Iterator>(), index, frame));
      return jump ? ExecStep::jump(*jump) : ExecStep::next();
    }
    case IrKind::IteratorNext: {
      // Takes no node, since the loop's state is in the frame, and gives no error to pass on.
      const std::optional<StatementIndex> jump = advance_foreach(vm, frame);
      return jump ? ExecStep::jump(*jump) : ExecStep::next();
    }
    case IrKind::IteratorPop:
      // The test keeps a pop with no iterator open from touching an empty stack.
      if (!frame.extras.iterators_empty()) frame.extras.pop_iterator();
      return ExecStep::next();
    default: {
      // An expression run as a statement: its value is dropped, its error is not.
      QV7_TRY_VOID(evaluate_expression(vm, statement, frame, no_context()));
      return ExecStep::next();
    }
  }
}


// For callers without the signature at hand; the overload taking one does the storing.
void store_return_value(Vm& vm, CallFrame& frame, Value value) {
  store_return_value(signature_of(vm, frame.function), frame, std::move(value));
}


ScriptError runaway_error(Vm& vm, const CallFrame& frame) {
  return ScriptError::runtime(
      fmt::format("runaway loop in {}", function_full_name(vm.db, frame.function)));
}

// Picks which function to blame. With body_left at 0 or 1 the frame's own function is named and
// vm.work is left alone. With 2 or more the body still had allowance, so the shared budget is what
// ran out: its count is set to 0 and the outermost function is named.
ScriptError spent_budget_error(Vm& vm, const CallFrame& frame, std::uint64_t body_left) {
  if (body_left <= 1) return runaway_error(vm, frame);
  vm.work.left = 0;
  return ScriptError::runtime(
      fmt::format("runaway loop in {}", function_full_name(vm.db, vm.work.outermost)));
}

// Call this only inside a catch handler: the bare throw rethrows the exception being handled, and
// with none active the program terminates. Exceptions of other types pass through to the caller.
ScriptError thrown_error(Vm& vm, EntryIndex function) {
  try {
    throw;
  } catch (const ScriptMemoryExhausted&) {
    return script_memory_limit_error(function_full_name(vm.db, function));
  } catch (const std::bad_alloc&) {
    const std::string name = function_full_name(vm.db, function);
    push_script_log_uncapped(vm, fmt::format("{}: out of memory (an allocation failed)", name));
    return ScriptError::runtime(fmt::format("out of memory in {}", name));
  }
}

// Only finds the signature; the executor's loop does the running from start, and comes back to
// run_statement for what it has no fast form for.
SResult<ExecOutcome> execute_statements(Vm& vm, const CompiledCode& code, CallFrame& frame,
                                        StatementIndex start) {
  return execute_statements_lowered(vm, code, frame, start, signature_of(vm, frame.function));
}

}  // namespace qv7::script
