// The expression evaluator's dispatch and the node kinds that are neither
// calls nor dynamic-array edits. Every kind with more than a line of work
// lives in a function of its own, so the dispatcher's frame, which sits on
// the recursive path of every nested call, stays small.

#include "script/eval.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "script/casts.h"
#include "script/eval_internal.h"
#include "script/objects.h"
#include "script/place.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"

namespace qv7::script {
namespace {

// Lets cast_primitive ask for object names through the ObjectNamer interface. It holds only a
// reference to the database, so it must not outlive it; eval_cast makes one on the stack for each
// cast.
class DbObjectNamer final : public ObjectNamer {
 public:
  explicit DbObjectNamer(ClassDb& db) : db_(db) {}
  // The qualifier is needed: inside the class the bare name finds this member first and hides the
  // free function.
  std::string object_name(ObjId id) const override { return script::object_name(db_, id); }

 private:
  ClassDb& db_;
};

// Reads a property slot of the context object or, without one, of whatever receiver the frame
// supplies. Having no receiver is not an error here: the read gives an empty Value and logs
// nothing.
[[gnu::noinline]] Value eval_instance(Vm& vm, const ir::Instance& node, const CallFrame& frame,
                                      std::optional<ObjId> context) {
  const std::optional<ObjId> receiver = receiver_of(frame, context);
  if (!receiver) return Value();
  ScriptObject& object = vm.db.objects.at(*receiver);
  if (const std::vector<Value>* values = object.live_values()) {
    if (node.slot < values->size()) return (*values)[node.slot];
  }
  // Reached when the object has no live values or the slot lies past their end; the class side
  // then supplies the value.
  return class_object_property(vm.db, *receiver, node.slot);
}

// Resolves the node as an assignment target and then reads it, so a read and a store of the same
// element or member go through the same evaluate_lvalue step.
[[gnu::noinline]] SResult<Value> eval_through_place(Vm& vm, const IrNode& node, CallFrame& frame,
                                                    std::optional<ObjId> context) {
  QV7_TRY(const Place place, evaluate_lvalue(vm, node, frame, context));
  return read_place(vm, place, frame);
}

// The object expression runs in the outer context, the member in the context of the object found.
// For nested nodes such as `A.B.C`, each level thus hands its object down to the next. When there
// is no object the member is not evaluated at all, so a call there runs neither its arguments nor
// its body; the access is logged and the result is an empty Value.
[[gnu::noinline]] SResult<Value> eval_context(Vm& vm, const ir::Context& node, CallFrame& frame,
                                              std::optional<ObjId> context) {
  QV7_TRY(const Value object, evaluate_expression(vm, *node.object, frame, context));
  if (object.is(ValueTag::Object)) {
    if (const std::optional<ObjId> o = object.as_object()) {
      // An object that cannot be instantiated is handled like None, and falls through to the log
      // below.
      if (instantiate_object(vm.db, *o, vm.actor_class)) {
        return evaluate_expression(vm, *node.member, frame, o);
      }
    }
  }
  log_accessed_none(vm, frame);
  return Value();
}

// Works like eval_context, but neither instantiates the object nor logs a missing one: a class
// reference that yields no object just gives an empty Value.
[[gnu::noinline]] SResult<Value> eval_class_context(Vm& vm, const ir::ClassContext& node,
                                                    CallFrame& frame,
                                                    std::optional<ObjId> context) {
  QV7_TRY(const Value object, evaluate_expression(vm, *node.class_ref, frame, context));
  if (object.is(ValueTag::Object)) {
    if (const std::optional<ObjId> o = object.as_object()) {
      return evaluate_expression(vm, *node.member, frame, o);
    }
  }
  return Value();
}

// Only the value is dropped. An error from the expression still goes up to the caller.
[[gnu::noinline]] SResult<Value> eval_discard(Vm& vm, const ir::Discard& node, CallFrame& frame,
                                              std::optional<ObjId> context) {
  QV7_TRY_VOID(evaluate_expression(vm, *node.expression, frame, context));
  return Value();
}

// One node kind serves both comparisons: `node.equal` is true for equality and false for
// inequality. Both sides are evaluated, left first, before anything is compared.
[[gnu::noinline]] SResult<Value> eval_struct_cmp(Vm& vm, const ir::StructCmp& node,
                                                 CallFrame& frame, std::optional<ObjId> context) {
  QV7_TRY(const Value left, evaluate_expression(vm, *node.left, frame, context));
  QV7_TRY(const Value right, evaluate_expression(vm, *node.right, frame, context));
  const bool equal = values_equal(left, right);
  return Value::of_bool(node.equal ? equal : !equal);
}

// The input is deliberately not const, so that it can be moved into the cast rather than copied.
[[gnu::noinline]] SResult<Value> eval_cast(Vm& vm, const ir::Cast& node, CallFrame& frame,
                                           std::optional<ObjId> context) {
  QV7_TRY(Value input, evaluate_expression(vm, *node.expression, frame, context));
  const DbObjectNamer namer(vm.db);
  return cast_primitive(vm.db.names, namer, node.code, std::move(input));
}

// DynamicCast (`meta` false) and MetaCast (`meta` true).
[[gnu::noinline]] SResult<Value> eval_class_cast(Vm& vm, std::optional<StructId> class_id,
                                                 const IrNode& expression, bool meta,
                                                 CallFrame& frame, std::optional<ObjId> context) {
  QV7_TRY(const Value input, evaluate_expression(vm, expression, frame, context));
  // Anything that is not an object casts to None instead of failing, so script code can test the
  // result of a cast.
  if (!input.is(ValueTag::Object)) return Value::none_object();
  const std::optional<ObjId> o = input.as_object();
  if (!o) return Value::none_object();
  // The result is ignored, since the class test below is made either way. The call stays ahead of
  // the lookup so that the test reads the object as instantiation leaves it.
  instantiate_object(vm.db, *o, vm.actor_class);
  if (!class_id) return Value::none_object();
  const ScriptObject& object = vm.db.objects.at(*o);
  // A MetaCast tests the class entry the object carries as its payload, a DynamicCast the entry of
  // the object's own class. The object passes through unchanged if the test succeeds.
  const std::optional<EntryIndex> tested =
      meta ? object.class_entry_payload() : object.class_entry;
  if (tested && entry_is_a(vm.db, class_id->index, *tested)) return Value::of_object(o);
  return Value::none_object();
}

// Argument 0 is the outer, 1 the name and 3 the class; argument 2 is not evaluated. They run in
// the order class, name, outer, and an error in one of them ends the whole expression. With fewer
// than four arguments there is no class, so the result is None.
[[gnu::noinline]] SResult<Value> eval_new(Vm& vm, const ir::New& node, CallFrame& frame,
                                          std::optional<ObjId> context) {
  const IrList& args = node.arguments;
  std::optional<ObjId> class_object;
  if (args.size() >= 4) {
    QV7_TRY(const Value cls, evaluate_expression(vm, args[3], frame, context));
    if (cls.is(ValueTag::Object)) class_object = cls.as_object();
  }
  // Stays an empty Value when the name is left out, which selects the default name further down.
  Value name_value;
  if (args.size() >= 2 && !args[1].is<ir::Nothing>()) {
    QV7_TRY(name_value, evaluate_expression(vm, args[1], frame, context));
  }
  std::optional<ObjId> outer;
  if (!args.empty() && !args[0].is<ir::Nothing>()) {
    QV7_TRY(const Value outer_value, evaluate_expression(vm, args[0], frame, context));
    if (outer_value.is(ValueTag::Object)) outer = outer_value.as_object();
  }
  // Checked only after the name and outer have been evaluated, so their side effects happen even
  // when no object is created.
  if (!class_object) return Value::none_object();
  const std::optional<EntryIndex> cls = class_of_object(vm.db.objects, *class_object);
  if (!cls || !room_for_script_object(vm, "New")) return Value::none_object();
  // The class's own name is the default. A Name value replaces it directly, a Str is interned
  // first, and a value of another kind, such as an Int, leaves the default in place.
  Name name = vm.db.entry(*cls).name;
  if (name_value.is(ValueTag::Name)) {
    name = name_value.as_name();
  } else if (name_value.is(ValueTag::Str)) {
    name = vm.db.intern_name(name_value.as_str());
  }
  return Value::of_object(new_object_named(vm.db, *cls, name, outer));
}

// Kept out of line so that the formatting code adds nothing to the dispatcher's stack frame.
[[gnu::noinline]] ScriptError used_as_expression(const IrNode& node) {
  return ScriptError::runtime(fmt::format("{} used as an expression", debug_text(node)));
}

// The width of 4 includes the 0x prefix, so opcode 5 is reported as `opcode 0x05`.
[[gnu::noinline]] ScriptError unsupported_error(const ir::Unsupported& node) {
  return ScriptError::unimplemented(fmt::format("opcode {:#04x}", node.opcode));
}

}  // namespace

// Each case passes the frame and context on unchanged; only the two context kinds replace the
// context, and only for their member part. The switch has no default, so the compiler can warn
// when a new IrKind is not handled here.
SResult<Value> evaluate_expression(Vm& vm, const IrNode& node, CallFrame& frame,
                                   std::optional<ObjId> context) {
  switch (node.kind()) {
    case IrKind::Local: {
      const SlotIndex slot = node.as<ir::Local>().slot;
      // A slot beyond the frame's locals reads as an empty Value instead of out of bounds.
      if (slot < frame.locals.size()) return frame.locals[slot];
      return Value();
    }
    case IrKind::Instance: return eval_instance(vm, node.as<ir::Instance>(), frame, context);
    case IrKind::Default:
    case IrKind::ArrayElement:
    case IrKind::DynArrayElement:
    case IrKind::StructMember: return eval_through_place(vm, node, frame, context);
    case IrKind::Const: return node.as<ir::Const>().value;
    // Self is the frame's object even inside a context expression, so `Other.Foo(Self)` passes the
    // caller, not Other.
    case IrKind::SelfObj: return Value::of_object(frame.self_object);
    case IrKind::Nothing:
    case IrKind::EndParms: return Value();
    case IrKind::Let: return eval_let(vm, node.as<ir::Let>(), frame, context);
    case IrKind::Discard: return eval_discard(vm, node.as<ir::Discard>(), frame, context);
    case IrKind::Context: return eval_context(vm, node.as<ir::Context>(), frame, context);
    case IrKind::ClassContext:
      return eval_class_context(vm, node.as<ir::ClassContext>(), frame, context);
    case IrKind::DynArrayLength:
      return eval_dyn_array_length(vm, node.as<ir::DynArrayLength>(), frame, context);
    case IrKind::DynArrayInsert:
      return eval_dyn_array_insert(vm, node.as<ir::DynArrayInsert>(), frame, context);
    case IrKind::DynArrayRemove:
      return eval_dyn_array_remove(vm, node.as<ir::DynArrayRemove>(), frame, context);
    case IrKind::StructCmp: return eval_struct_cmp(vm, node.as<ir::StructCmp>(), frame, context);
    case IrKind::Cast: return eval_cast(vm, node.as<ir::Cast>(), frame, context);
    case IrKind::DynamicCast: {
      const auto& cast = node.as<ir::DynamicCast>();
      return eval_class_cast(vm, cast.class_id, *cast.expression, false, frame, context);
    }
    case IrKind::MetaCast: {
      const auto& cast = node.as<ir::MetaCast>();
      return eval_class_cast(vm, cast.class_id, *cast.expression, true, frame, context);
    }
    case IrKind::New: return eval_new(vm, node.as<ir::New>(), frame, context);
    case IrKind::Virtual: return eval_virtual(vm, node.as<ir::Virtual>(), frame, context);
    case IrKind::Global: return eval_global(vm, node.as<ir::Global>(), frame, context);
    case IrKind::Final: return eval_final(vm, node.as<ir::Final>(), frame, context);
    case IrKind::Native: return eval_native(vm, node.as<ir::Native>(), frame, context);
    case IrKind::DelegateCall:
      return eval_delegate_call(vm, node.as<ir::DelegateCall>(), frame, context);
    // The receiver is fixed when the value is made, so the delegate keeps the object this
    // expression was evaluated on.
    case IrKind::DelegateValue:
      return Value::of_delegate(receiver_of(frame, context),
                                node.as<ir::DelegateValue>().function);
    case IrKind::Unsupported: return core::Err{unsupported_error(node.as<ir::Unsupported>())};
    // These kinds steer control flow and have no value, so meeting one here is a runtime error
    // that names the node.
    case IrKind::Jump:
    case IrKind::JumpIfNot:
    case IrKind::Return:
    case IrKind::ReturnNothing:
    case IrKind::Stop:
    case IrKind::Switch:
    case IrKind::Case:
    case IrKind::GotoLabel:
    case IrKind::LabelTable:
    case IrKind::Assert:
    case IrKind::Iterator:
    case IrKind::IteratorNext:
    case IrKind::IteratorPop: return core::Err{used_as_expression(node)};
  }
  // Reached only if the kind matches none of the cases; it also gives every path a return value.
  return core::Err{used_as_expression(node)};
}

}  // namespace qv7::script
