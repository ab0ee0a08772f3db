#pragma once
// LoweredCode: the form the executor runs, made once per compiled body on
// its first run. One instruction per statement of the compiled code, in one
// array, so a statement index (a jump target, a label, a resume point that a
// saved game stores) is also the index of that statement's instruction.
//
// Lowering picks, once, the work a statement does and resolves what it
// reads: the local or property slot, the constant, the function of a
// two-operand operator call. The shapes that dominate loops (a condition or
// an assignment over one operator call, a jump) get instructions of their
// own. The value a statement computes is lowered too, as far as it is made
// of locals, constants, properties of the running object and calls: each
// call's arguments are evaluated straight into the callee's frame or the
// native's argument buffer. Any other node stays a leaf that keeps a
// pointer to its node and runs through the evaluator, so nothing the
// evaluator does for the rare kinds is written twice.

#include <cstdint>
#include <vector>

#include "script/compile.h"
#include "script/core_operators.h"
#include "script/ids.h"
#include "script/ir_node.h"
#include "script/native_fn.h"
#include "script/value.h"

namespace qv7::script {

struct FunctionSignature;

// An operand read where it lives: a local, a constant or a property of the
// running object.
struct LoweredOperand {
  enum class Kind : std::uint8_t { Local, Const, Instance };
  Kind kind = Kind::Local;
  SlotIndex slot = 0;
  const Value* constant = nullptr;
  // A Local's place in its frame, or a property's in the object's values,
  // in bytes, so that finding it takes no multiplication.
  std::size_t offset = 0;
};

// How many locals a frame must hold for operands to be read in place with
// one test of its size, rather than one per Local operand: one past the
// highest slot they read. kNotInFrame for operands that are not all Locals
// and constants, which no frame size lets be read that way.
inline constexpr SlotIndex kNotInFrame = ~SlotIndex{0};

// Where an operand known to be a Local inside the frame or a constant lives.
[[gnu::always_inline]] inline const Value* frame_operand(const LoweredOperand& operand,
                                                         const Value* locals) {
  return operand.kind == LoweredOperand::Kind::Local
             ? reinterpret_cast<const Value*>(reinterpret_cast<const char*>(locals) + operand.offset)
             : operand.constant;
}

// Where a property operand lives among the object's values, when they hold
// its slot.
[[gnu::always_inline]] inline const Value* object_operand(const LoweredOperand& operand,
                                                          const Value* values) {
  return reinterpret_cast<const Value*>(reinterpret_cast<const char*>(values) + operand.offset);
}

// One node of a statement's lowered value. The arguments of a call are
// `argument_count` consecutive entries of LoweredCode::arguments, from
// `first_argument`; an omitted argument is kNoExpression.
struct LoweredExpr {
  enum class Kind : std::uint8_t {
    Local,     // local `slot`
    Const,     // `constant`
    Instance,  // property `slot` of the running object
    Call,      // of `function` (a Final call or a native by index)
    Virtual,   // by name, through the receiver's state and class
    Global,    // by name, through the receiver's class
    Context,   // property `slot` of the object that expression `object` names
    Node,      // anything else: `node` through the evaluator
    // A Call with two operands: computed in place while `function` is a
    // core operator and the operands are of its kinds, else run as a Call.
    // `simple` when both operands are Local, Const or Instance.
    Operator,
  };
  // What an Operator call of `function` may skip, found on its first run:
  // nothing known yet, a plain native taking two values (so its operands
  // can be evaluated into two Values), or anything else (a call like any).
  // A Call of a script body that takes its arguments straight into the
  // callee's frame (no out-parameters, no shared parameter slots, not a
  // short-circuit operator) is found on its first run as Body, with
  // `signature` set.
  enum class Form : std::uint8_t { Unknown, Pair, Other, Body };
  Kind kind = Kind::Node;
  SlotIndex slot = 0;
  const Value* constant = nullptr;
  EntryIndex function = 0;
  std::uint32_t first_argument = 0;
  std::uint32_t argument_count = 0;
  std::uint32_t object = 0;
  // A simple Operator's operands, resolved.
  bool simple = false;
  LoweredOperand a;
  LoweredOperand b;
  // A simple Operator whose operands are Locals and constants: the locals
  // its frame must hold for them to be read in place; kNotInFrame otherwise.
  SlotIndex locals_needed = kNotInFrame;
  const IrNode* node = nullptr;  // always set: the node this was lowered from
  // Operator: which core operator `function`'s handler is, remembered with
  // the native epoch it was found under (as the operator instructions
  // remember it).
  mutable NativeFn handler = nullptr;
  mutable std::uint64_t epoch = 0;
  mutable CoreOperator core_operator = CoreOperator::None;
  mutable Form form = Form::Unknown;
  // Body: the signature of `function`. Signatures are kept for the Vm's
  // lifetime and never change, so the pointer stays good.
  mutable const FunctionSignature* signature = nullptr;
  // Body: the call gives every parameter an argument, none omitted, so
  // that binding them tests nothing per argument.
  mutable bool binds_all = false;
  // An Operator's two operand expressions, and a call's argument
  // expressions (argument_count of them, null where omitted), set once the
  // body is lowered: the lists no longer grow then, so the pointers stay
  // good.
  const LoweredExpr* operands[2] = {nullptr, nullptr};
  const LoweredExpr* const* argument_list = nullptr;
};

inline constexpr std::uint32_t kNoExpression = 0xffffffffu;

// The statements with a quick form (quick_body.h) come first: none after
// LetInstanceOperator has one.
enum class LoweredOp : std::uint8_t {
  Nothing,              // Nothing, EndParms, LabelTable
  Jump,                 // to `target`
  JumpIfNot,            // `value` is the condition
  JumpIfNotOperator,    // the condition is `function`(a, b)
  JumpIfNotOperand,     // the condition is a
  LetLocal,             // local `slot` = a
  LetLocalOperator,     // local `slot` = `function`(a, b)
  LetLocalExpression,   // local `slot` = `value`
  LetInstanceOperator,  // property `slot` of the object = `function`(a, b)
  LetInstanceExpression,  // property `slot` of the object = `value`
  LetContext,           // property `slot` of the object `place_object` names = `value`
  Return,               // returns `value`
  ReturnOperand,        // returns a
  ReturnOperator,       // returns `function`(a, b)
  End,                  // ReturnNothing, Stop
  Expression,           // evaluated for its effect: other assignments, calls
  Statement,            // every other statement, through the statement runner
};

struct LoweredInstruction {
  LoweredOp op = LoweredOp::Nothing;
  LoweredOperand a;
  LoweredOperand b;
  // The locals a frame must hold for the instruction's Local operands to be
  // read without a test each (one past the highest slot; 0 when none).
  SlotIndex locals_needed = 0;
  SlotIndex slot = 0;
  StatementIndex target = 0;
  EntryIndex function = 0;
  // The statement's code offset (0 when the compiled code records none), as
  // the record of where execution is reports it.
  std::uint32_t offset = 0;
  const IrNode* node = nullptr;   // the statement
  const IrNode* value = nullptr;  // the condition or the assigned value
  // The lowered form of `value` (of `node` for an Expression), or
  // kNoExpression when it is evaluated from its node.
  std::uint32_t expression = kNoExpression;
  // LetContext: the lowered expression of the object whose property is set.
  std::uint32_t place_object = kNoExpression;
  // The operator instructions: `function`'s handler and which core operator
  // it is, remembered with the Vm's native epoch they were found under. A
  // registration takes a new epoch, which sends the instruction back to the
  // lookup.
  mutable NativeFn handler = nullptr;
  mutable CoreOperator core_operator = CoreOperator::None;
  mutable std::uint64_t epoch = 0;
};

struct LoweredCode {
  std::vector<LoweredInstruction> instructions;  // one per statement
  std::vector<LoweredExpr> expressions;
  std::vector<std::uint32_t> arguments;  // indices into `expressions`
  // The same as pointers into `expressions`, null for an omitted argument.
  std::vector<const LoweredExpr*> argument_exprs;
  // Whether an operator instruction reads or writes a property of the
  // running object.
  bool reads_self = false;
  // Whether a jump goes back to its own statement or an earlier one.
  bool loops = false;
};

// The body's lowered form, made on the first request and kept with it.
const LoweredCode& lower_body(const CompiledCode& code);
inline const LoweredCode& lowered_form(const CompiledCode& code) {
  return code.lowered ? *code.lowered : lower_body(code);
}

}  // namespace qv7::script
