// Lowering: each statement of a compiled body to one instruction.

#include "script/lowered.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace qv7::script {
namespace {

// Gives no operand for any node but a local, a constant or, with allow_instance, a property;
// callers then fall back to a lowered expression. The operator shapes pass true, while the
// single-operand ones pass false, so `return property` becomes a Return with an Instance
// expression rather than a ReturnOperand. A constant is pointed to inside its node, so the node
// must outlive the operand.
std::optional<LoweredOperand> lower_operand(const IrNode& node, bool allow_instance) {
  if (const auto* local = node.get_if<ir::Local>()) {
    return LoweredOperand{LoweredOperand::Kind::Local, local->slot, nullptr,
                          local->slot * sizeof(Value)};
  }
  if (const auto* constant = node.get_if<ir::Const>()) {
    return LoweredOperand{LoweredOperand::Kind::Const, 0, &constant->value, 0};
  }
  if (const auto* instance = node.get_if<ir::Instance>(); instance && allow_instance) {
    return LoweredOperand{LoweredOperand::Kind::Instance, instance->slot, nullptr,
                          instance->slot * sizeof(Value)};
  }
  return std::nullopt;
}

// One past a Local operand's slot (saturating, so that no slot wraps round
// to a small need); 0 for any other operand.
SlotIndex local_reach(const LoweredOperand& operand) {
  if (operand.kind != LoweredOperand::Kind::Local) return 0;
  // Slot 4 needs a frame of 5 locals; the last two slot values both give kNotInFrame.
  return operand.slot < kNotInFrame - 1 ? operand.slot + 1 : kNotInFrame;
}

// What an instruction's operands need of the frame, over the operands its
// kind reads.
SlotIndex instruction_locals_needed(const LoweredInstruction& in) {
  // The kinds that fill a and b are listed because an unfilled operand defaults to Local slot 0,
  // which local_reach would count as a need of one local. With a in slot 2 and b a constant the
  // result is max(3, 0) = 3. A property operand adds 0 here, unlike in LoweredExpr::locals_needed,
  // which it turns into kNotInFrame.
  switch (in.op) {
    case LoweredOp::JumpIfNotOperand:
    case LoweredOp::LetLocal:
    case LoweredOp::ReturnOperand: return local_reach(in.a);
    case LoweredOp::JumpIfNotOperator:
    case LoweredOp::LetLocalOperator:
    case LoweredOp::LetInstanceOperator:
    case LoweredOp::ReturnOperator: return std::max(local_reach(in.a), local_reach(in.b));
    default: return 0;
  }
}

// A call of a known function with two operands read in place: the shape of
// every operator in a loop's condition and counter.
struct OperatorCall {
  EntryIndex function = 0;
  LoweredOperand a;
  LoweredOperand b;
};

// Matches a Final call or a declared native with exactly two arguments that lower_operand accepts.
// Nested calls and omitted arguments fail that test, so `(a + b) < c` is left to the expression
// form.
std::optional<OperatorCall> lower_operator_call(const IrNode& node, bool allow_instance) {
  EntryIndex function = 0;
  const IrList* args = nullptr;
  if (const auto* native = node.get_if<ir::Native>()) {
    // The function index comes from the declaration, so a native without one cannot be named in an
    // instruction.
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

// Leaves slot, target, node and value as the caller set them; lower_statement still needs value to
// lower the same call as an expression.
void set_operator(LoweredInstruction& in, LoweredOp op, const OperatorCall& call) {
  in.op = op;
  in.function = call.function;
  in.a = call.a;
  in.b = call.b;
}

// Lowers the values statements compute into LoweredCode::expressions.
class ExpressionLowering {
 public:
  explicit ExpressionLowering(LoweredCode& code) : code_(code) {}

  // The lowered form of a statement's value; kNoExpression when the value
  // is none of the lowered kinds, and so gains nothing from lowering.
  std::uint32_t value(const IrNode& node) {
    if (const auto* discard = node.get_if<ir::Discard>()) return value(*discard->expression);
    // This filters the outermost node only. A listed kind that lower cannot resolve, such as a
    // native without a declaration, still gets an entry, of kind Node, and not kNoExpression.
    switch (node.kind()) {
      case IrKind::Local:
      case IrKind::Const:
      case IrKind::Instance:
      case IrKind::Final:
      case IrKind::Native:
      case IrKind::Virtual:
      case IrKind::Global:
      case IrKind::Context: return lower(node);
      default: return kNoExpression;
    }
  }

  // The object expression of `object.property`, when the member is a plain
  // property; kNoExpression for any other member.
  std::uint32_t context_object(const ir::Context& context, SlotIndex& slot) {
    // The slot is written only for a plain property, so the caller's value survives a
    // kNoExpression result.
    const auto* member = context.member->get_if<ir::Instance>();
    if (member == nullptr) return kNoExpression;
    slot = member->slot;
    return lower(*context.object);
  }

 private:
  // Children are appended before their parent, so a node's index is always higher than those of
  // its sub-expressions. The entry is built in a local and referred to by index, because the
  // recursive calls can grow the vector and move its elements.
  std::uint32_t lower(const IrNode& node) {
    LoweredExpr e;
    e.node = &node;
    if (const auto* local = node.get_if<ir::Local>()) {
      e.kind = LoweredExpr::Kind::Local;
      e.slot = local->slot;
    } else if (const auto* constant = node.get_if<ir::Const>()) {
      e.kind = LoweredExpr::Kind::Const;
      e.constant = &constant->value;
    } else if (const auto* instance = node.get_if<ir::Instance>()) {
      e.kind = LoweredExpr::Kind::Instance;
      e.slot = instance->slot;
    } else if (const auto* final_call = node.get_if<ir::Final>()) {
      e.kind = LoweredExpr::Kind::Call;
      e.function = final_call->function.index;
      lower_arguments(e, final_call->arguments);
    } else if (const auto* native = node.get_if<ir::Native>(); native && native->declaration) {
      // Without a declaration none of the later branches match either, and the entry keeps its
      // default kind, Node.
      e.kind = LoweredExpr::Kind::Call;
      e.function = native->declaration->index;
      lower_arguments(e, native->arguments);
    } else if (const auto* virtual_call = node.get_if<ir::Virtual>()) {
      e.kind = LoweredExpr::Kind::Virtual;
      lower_arguments(e, virtual_call->arguments);
    } else if (const auto* global = node.get_if<ir::Global>()) {
      e.kind = LoweredExpr::Kind::Global;
      lower_arguments(e, global->arguments);
    } else if (const auto* context = node.get_if<ir::Context>();
               context && context->member->is<ir::Instance>()) {
      e.kind = LoweredExpr::Kind::Context;
      e.slot = context->member->as<ir::Instance>().slot;
      e.object = lower(*context->object);
    }
    // Must follow lower_arguments, since mark_operator reads the argument indices stored there.
    if (e.kind == LoweredExpr::Kind::Call && e.argument_count == 2) mark_operator(e);
    code_.expressions.push_back(e);
    return static_cast<std::uint32_t>(code_.expressions.size() - 1);
  }

  // A call with both operands present is an Operator, whose operands that
  // are read where they live can be read in place.
  void mark_operator(LoweredExpr& e) {
    const std::uint32_t a = code_.arguments[e.first_argument];
    const std::uint32_t b = code_.arguments[e.first_argument + 1];
    // With an operand omitted the entry stays a Call, so every Operator has two real operand
    // expressions for link_expressions to point at.
    if (a == kNoExpression || b == kNoExpression) return;
    e.kind = LoweredExpr::Kind::Operator;
    // Works from the nodes of the lowered operands. For `(a + b) * c` the first operand is itself
    // a call, so the product is an Operator but not simple and keeps kNotInFrame.
    const std::optional<LoweredOperand> x = lower_operand(*code_.expressions[a].node, true);
    const std::optional<LoweredOperand> y = lower_operand(*code_.expressions[b].node, true);
    if (x && y) {
      e.simple = true;
      e.a = *x;
      e.b = *y;
      const bool in_frame = x->kind != LoweredOperand::Kind::Instance &&
                            y->kind != LoweredOperand::Kind::Instance;
      // Locals in slots 2 and 5 need max(3, 6) = 6; two constants need 0.
      e.locals_needed = in_frame ? std::max(local_reach(*x), local_reach(*y)) : kNotInFrame;
    }
  }

  // The arguments' own sub-expressions are lowered first, so that this
  // call's argument list is one contiguous run.
  void lower_arguments(LoweredExpr& e, const IrList& arguments) {
    // Indices are held back here because a nested call appends its own list to code_.arguments
    // during the loop. Starting from empty lists, f(a, g(b)) lowers a as 0, b as 1 and g as 2; g's
    // list [1] goes in first, then f's [0, 2], giving f a first_argument of 1. Appending directly
    // would put g's entry in the middle of f's run.
    std::vector<std::uint32_t> indices;
    indices.reserve(arguments.size());
    for (const IrNode& argument : arguments) {
      // An omitted argument keeps its position, so those after it still line up with their
      // parameters.
      indices.push_back(argument.is<ir::Nothing>() ? kNoExpression : lower(argument));
    }
    e.first_argument = static_cast<std::uint32_t>(code_.arguments.size());
    e.argument_count = static_cast<std::uint32_t>(indices.size());
    code_.arguments.insert(code_.arguments.end(), indices.begin(), indices.end());
  }

  LoweredCode& code_;
};

// Starts as Expression and keeps that op when the place is neither a local nor a property of the
// running object; lower_statement may then turn it into LetContext. The operator shape is tried
// before the plain operand, and a local set from a property falls through to LetLocalExpression.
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
    in.slot = instance->slot;
    // There is no single-operand form for a property target: assigning a constant or a local to
    // one becomes LetInstanceExpression.
    if (const auto call = lower_operator_call(*let.value, true)) {
      set_operator(in, LoweredOp::LetInstanceOperator, *call);
    } else {
      in.op = LoweredOp::LetInstanceExpression;
    }
  }
  return in;
}

// Chooses the op from the statement's shape and fills what that op reads, except for the
// expression indices, which lower_statement adds. Kinds without a case keep the op Statement.
LoweredInstruction lower_statement_op(const IrNode& statement) {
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
      // Kept for the operator form too, because lower_statement dereferences value for every
      // JumpIfNot shape but the single-operand one.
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
      // A Return must hold a value, since it is dereferenced just below; a return without one is
      // the separate kind ReturnNothing.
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

// Adds the lowered value to the instruction chosen by lower_statement_op. Operator instructions
// get an expression besides their operands a and b, whereas LetLocal, JumpIfNotOperand and
// ReturnOperand get none, as operand a is their whole value.
LoweredInstruction lower_statement(const IrNode& statement, ExpressionLowering& expressions) {
  LoweredInstruction in = lower_statement_op(statement);
  switch (in.op) {
    case LoweredOp::JumpIfNot:
    case LoweredOp::JumpIfNotOperator:
    case LoweredOp::LetLocalOperator:
    case LoweredOp::LetLocalExpression:
    case LoweredOp::Return:
    case LoweredOp::ReturnOperator:
    case LoweredOp::LetInstanceOperator: in.expression = expressions.value(*in.value); break;
    case LoweredOp::LetInstanceExpression:
      in.expression = expressions.value(*in.value);
      // A value the evaluator computes anyway runs with its assignment there.
      if (in.expression == kNoExpression) in.op = LoweredOp::Expression;
      break;
    case LoweredOp::Expression: {
      const auto* let = statement.get_if<ir::Let>();
      if (let == nullptr) {
        in.expression = expressions.value(statement);
      } else if (const auto* context = let->place->get_if<ir::Context>()) {
        // Also sets in.slot to the property's slot. If the member is not a plain property, the op
        // stays Expression with no expression index, and the assignment runs from its node.
        in.place_object = expressions.context_object(*context, in.slot);
        if (in.place_object != kNoExpression) {
          in.op = LoweredOp::LetContext;
          // This may be kNoExpression even for a LetContext; the value is then evaluated from
          // in.value.
          in.expression = expressions.value(*let->value);
        }
      }
      break;
    }
    default: break;
  }
  in.locals_needed = instruction_locals_needed(in);
  return in;
}

// Each call's argument expressions and each Operator's operands as
// pointers, once the lists are complete.
void link_expressions(LoweredCode& lowered) {
  // From here on `expressions` and `argument_exprs` must not grow, and the LoweredCode must not be
  // copied, since the copy's pointers would still lead into the original's lists.
  lowered.argument_exprs.reserve(lowered.arguments.size());
  for (const std::uint32_t index : lowered.arguments) {
    lowered.argument_exprs.push_back(index == kNoExpression ? nullptr
                                                            : &lowered.expressions[index]);
  }
  for (LoweredExpr& e : lowered.expressions) {
    if (e.argument_count > 0) e.argument_list = lowered.argument_exprs.data() + e.first_argument;
    if (e.kind == LoweredExpr::Kind::Operator) {
      e.operands[0] = e.argument_list[0];
      e.operands[1] = e.argument_list[1];
    }
  }
}

}  // namespace

const LoweredCode& lower_body(const CompiledCode& code) {
  if (!code.lowered) {
    // Built aside and stored in code.lowered only once linked, so an exception on the way leaves
    // the body unlowered and the next request starts afresh. The result points into the nodes of
    // code.statements, which must therefore stay in place while it is used.
    auto lowered = std::make_shared<LoweredCode>();
    lowered->instructions.reserve(code.statements.size());
    ExpressionLowering expressions(*lowered);
    for (const IrNode& statement : code.statements) {
      LoweredInstruction& in =
          lowered->instructions.emplace_back(lower_statement(statement, expressions));
      const std::size_t at = lowered->instructions.size() - 1;
      in.offset = at < code.offsets.size() ? code.offsets[at] : 0;
      // Unfilled operands have kind Local and so never set this flag. Properties reached through
      // LetInstanceExpression, LetContext or a lowered expression do not set it either.
      lowered->reads_self = lowered->reads_self || in.op == LoweredOp::LetInstanceOperator ||
                            in.a.kind == LoweredOperand::Kind::Instance ||
                            in.b.kind == LoweredOperand::Kind::Instance;
      const bool jumps = in.op == LoweredOp::Jump || in.op == LoweredOp::JumpIfNot ||
                         in.op == LoweredOp::JumpIfNotOperand ||
                         in.op == LoweredOp::JumpIfNotOperator;
      // For statement 7, a target of 7 or 3 counts as a loop and a target of 8 does not.
      lowered->loops = lowered->loops || (jumps && in.target <= at);
    }
    link_expressions(*lowered);
    code.lowered = std::move(lowered);
  }
  return *code.lowered;
}

}  // namespace qv7::script
