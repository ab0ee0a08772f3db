// Lowering: each statement of a compiled body to one instruction.

#include "script/lowered.h"

#include <memory>
#include <optional>

namespace qv7::script {
namespace {

std::optional<LoweredOperand> lower_operand(const IrNode& node, bool allow_instance) {
  if (const auto* local = node.get_if<ir::Local>()) {
    return LoweredOperand{LoweredOperand::Kind::Local, local->slot, nullptr};
  }
  if (const auto* constant = node.get_if<ir::Const>()) {
    return LoweredOperand{LoweredOperand::Kind::Const, 0, &constant->value};
  }
  if (const auto* instance = node.get_if<ir::Instance>(); instance && allow_instance) {
    return LoweredOperand{LoweredOperand::Kind::Instance, instance->slot, nullptr};
  }
  return std::nullopt;
}

// A call of a known function with two operands read in place: the shape of
// every operator in a loop's condition and counter.
struct OperatorCall {
  EntryIndex function = 0;
  LoweredOperand a;
  LoweredOperand b;
};

std::optional<OperatorCall> lower_operator_call(const IrNode& node, bool allow_instance) {
  EntryIndex function = 0;
  const IrList* args = nullptr;
  if (const auto* native = node.get_if<ir::Native>()) {
    if (!native->declaration) return std::nullopt;
    function = native->declaration->index;
    args = &native->arguments;
  } else if (const auto* final_call = node.get_if<ir::Final>()) {
    function = final_call->function.index;
    args = &final_call->arguments;
  } else {
    return std::nullopt;
  }
  if (args->size() != 2) return std::nullopt;
  const std::optional<LoweredOperand> a = lower_operand((*args)[0], allow_instance);
  const std::optional<LoweredOperand> b = lower_operand((*args)[1], allow_instance);
  if (!a || !b) return std::nullopt;
  return OperatorCall{function, *a, *b};
}

void set_operator(LoweredInstruction& in, LoweredOp op, const OperatorCall& call) {
  in.op = op;
  in.function = call.function;
  in.a = call.a;
  in.b = call.b;
}

LoweredInstruction lower_let(const IrNode& statement, const ir::Let& let) {
  LoweredInstruction in;
  in.op = LoweredOp::Expression;
  in.node = &statement;
  in.value = let.value.get();
  if (const auto* local = let.place->get_if<ir::Local>()) {
    in.slot = local->slot;
    if (const auto call = lower_operator_call(*let.value, true)) {
      set_operator(in, LoweredOp::LetLocalOperator, *call);
    } else if (const auto operand = lower_operand(*let.value, false)) {
      in.op = LoweredOp::LetLocal;
      in.a = *operand;
    } else {
      in.op = LoweredOp::LetLocalExpression;
    }
  } else if (const auto* instance = let.place->get_if<ir::Instance>()) {
    if (const auto call = lower_operator_call(*let.value, true)) {
      in.slot = instance->slot;
      set_operator(in, LoweredOp::LetInstanceOperator, *call);
    }
  }
  return in;
}

LoweredInstruction lower_statement(const IrNode& statement) {
  LoweredInstruction in;
  in.op = LoweredOp::Statement;
  in.node = &statement;
  switch (statement.kind()) {
    case IrKind::Nothing:
    case IrKind::EndParms:
    case IrKind::LabelTable: in.op = LoweredOp::Nothing; break;
    case IrKind::Jump:
      in.op = LoweredOp::Jump;
      in.target = statement.as<ir::Jump>().target;
      break;
    case IrKind::JumpIfNot: {
      const auto& jump = statement.as<ir::JumpIfNot>();
      in.target = jump.target;
      in.value = jump.condition.get();
      in.op = LoweredOp::JumpIfNot;
      if (const auto call = lower_operator_call(*jump.condition, true)) {
        set_operator(in, LoweredOp::JumpIfNotOperator, *call);
      } else if (const auto operand = lower_operand(*jump.condition, false)) {
        in.op = LoweredOp::JumpIfNotOperand;
        in.a = *operand;
      }
      break;
    }
    case IrKind::Return: {
      in.value = statement.as<ir::Return>().value.get();
      in.op = LoweredOp::Return;
      if (const auto call = lower_operator_call(*in.value, true)) {
        set_operator(in, LoweredOp::ReturnOperator, *call);
      } else if (const auto operand = lower_operand(*in.value, false)) {
        in.op = LoweredOp::ReturnOperand;
        in.a = *operand;
      }
      break;
    }
    case IrKind::ReturnNothing:
    case IrKind::Stop: in.op = LoweredOp::End; break;
    case IrKind::Let: return lower_let(statement, statement.as<ir::Let>());
    case IrKind::Discard:
    case IrKind::Final:
    case IrKind::Native:
    case IrKind::Virtual:
    case IrKind::Global: in.op = LoweredOp::Expression; break;
    default: break;
  }
  return in;
}

}  // namespace

const LoweredCode& lowered_form(const CompiledCode& code) {
  if (!code.lowered) {
    auto lowered = std::make_shared<LoweredCode>();
    lowered->instructions.reserve(code.statements.size());
    for (const IrNode& statement : code.statements) {
      lowered->instructions.push_back(lower_statement(statement));
    }
    code.lowered = std::move(lowered);
  }
  return *code.lowered;
}

}  // namespace qv7::script
