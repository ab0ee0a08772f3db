// Assignment and the dynamic-array edits (length, insert, remove). An edit
// changes the array where it lives: reading it out, changing the copy and
// storing it back through the same place would come to the same thing, since
// a place that reads an array can always be stored through.

#include <algorithm>
#include <utility>

#include "script/eval.h"
#include "script/eval_internal.h"
#include "script/eval_operators.h"
#include "script/value_readers.h"
#include "script/vm.h"

namespace qv7::script {
namespace {

// The array node gives no element type here, so new elements are modelled on the first existing
// one. An empty array has no model and is filled with empty Values.
Value fill_for(const std::vector<Value>& elements) {
  return elements.empty() ? Value() : zero_value_like(elements.front());
}

// Handles an assignment to an array's length. The place is evaluated before the new length, and a
// target that holds no array is left alone without an error.
SResult<Value> set_length(Vm& vm, const ir::DynArrayLength& target, const IrNode& value_node,
                          CallFrame& frame, std::optional<ObjId> context) {
  QV7_TRY(const Place place, evaluate_lvalue(vm, *target.array, frame, context));
  QV7_TRY(const Value length_value, evaluate_expression(vm, value_node, frame, context));
  const std::size_t length = place_index(length_value);
  // Located only after the length expression has run: that expression may call script code that
  // changes or moves the storage, which would leave an earlier pointer dangling.
  Value* array = locate_place(vm, place, frame);
  if (array == nullptr || !array->is(ValueTag::Array)) return Value();
  // A length over the limit is logged and the array keeps its old size; it is not cut down to the
  // limit.
  if (length > kMaxDynArrayLength) {
    log_array_limit(vm, frame, length);
    return Value();
  }
  std::vector<Value>& elements = array->as_array_mut();
  if (length < elements.size()) {
    elements.resize(length);
  } else if (length > elements.size()) {
    // Growing the integer array [7, 8] to length 4 gives [7, 8, 0, 0]. `elements` is used again
    // after make_array_room, so that call must leave the vector itself in place.
    const Value fill = fill_for(elements);
    make_array_room(*array, length, fill);
    elements.resize(length, fill);
  }
  return Value();
}

// The array an insert or remove edits (null when its place holds no array),
// with the position and count, evaluated in that order.
struct ArrayEdit {
  // `array` and `elements` are either both null or both set, the second pointing into the first.
  // They hold only until script code runs again, so an edit must be applied straight away.
  Value* array = nullptr;
  std::vector<Value>* elements = nullptr;
  std::size_t index = 0;
  std::size_t count = 0;
};

// A template because insert and remove are separate node types that share the members `array`,
// `index` and `count`.
template <class EditNode>
SResult<ArrayEdit> resolve_array_edit(Vm& vm, const EditNode& node, CallFrame& frame,
                                      std::optional<ObjId> context) {
  QV7_TRY(const Place place, evaluate_lvalue(vm, *node.array, frame, context));
  QV7_TRY(const Value index_value, evaluate_expression(vm, *node.index, frame, context));
  QV7_TRY(const Value count_value, evaluate_expression(vm, *node.count, frame, context));
  // The position and count are filled in even when no array is found, so callers must test
  // `elements` before using them. The array is located last, as the index and count expressions
  // may themselves change it.
  ArrayEdit edit{nullptr, nullptr, place_index(index_value), place_index(count_value)};
  Value* array = locate_place(vm, place, frame);
  if (array != nullptr && array->is(ValueTag::Array)) {
    edit.array = array;
    edit.elements = &array->as_array_mut();
  }
  return edit;
}

}  // namespace

// Takes one of three routes: a length assignment resizes the array, a local is written straight
// into its slot, and the rest goes through a place. The result is an empty Value in each case.
SResult<Value> eval_let(Vm& vm, const ir::Let& let, CallFrame& frame,
                        std::optional<ObjId> context) {
  if (const auto* length = let.place->get_if<ir::DynArrayLength>()) {
    return set_length(vm, *length, *let.value, frame, context);
  }
  if (const auto* local = let.place->get_if<ir::Local>()) {
    // The common case, without building a place.
    if (const auto* native = let.value->get_if<ir::Native>(); native && native->declaration) {
      // Tries to compute a statement such as `A = B + C` without a full native call. An Empty kind
      // means no result was produced, and the whole value node is then evaluated from the start
      // below.
      const OperatorResult r =
          operator_in_place(vm, native->declaration->index, native->arguments, frame);
      if (r.kind != ValueTag::Empty) {
        if (local->slot < frame.locals.size()) frame.locals[local->slot] = operator_value(r);
        return Value();
      }
    }
    QV7_TRY(Value value, evaluate_expression(vm, *let.value, frame, context));
    // The bounds check follows the evaluation, so an assignment to a slot out of range still runs
    // the value's side effects and then drops the value.
    if (local->slot < frame.locals.size()) frame.locals[local->slot] = std::move(value);
    return Value();
  }
  // The target is evaluated before the value: `A[F()] = G()` calls F first. An error in either
  // leaves the store undone.
  QV7_TRY(const Place place, evaluate_lvalue(vm, *let.place, frame, context));
  QV7_TRY(Value value, evaluate_expression(vm, *let.value, frame, context));
  store_to_place(vm, place, frame, std::move(value));
  return Value();
}

// Peeks at the array so that it need not be copied just to be counted. `scratch` is there for the
// peek to use and must live as long as the pointer. Anything that is not an array has length 0.
SResult<Value> eval_dyn_array_length(Vm& vm, const ir::DynArrayLength& node, CallFrame& frame,
                                     std::optional<ObjId> context) {
  QV7_TRY(const Place place, evaluate_lvalue(vm, *node.array, frame, context));
  Value scratch;
  const Value* array = peek_place(vm, place, frame, scratch);
  if (array == nullptr || !array->is(ValueTag::Array)) return Value::of_int(0);
  return Value::of_int(static_cast<std::int32_t>(array->as_array().size()));
}

SResult<Value> eval_dyn_array_insert(Vm& vm, const ir::DynArrayInsert& node, CallFrame& frame,
                                     std::optional<ObjId> context) {
  QV7_TRY(const ArrayEdit edit, resolve_array_edit(vm, node, frame, context));
  if (edit.elements == nullptr) return Value();
  std::vector<Value>& elements = *edit.elements;
  // As with a length assignment, going over the limit logs and inserts nothing, not even the part
  // that would fit.
  if (elements.size() + edit.count > kMaxDynArrayLength) {
    log_array_limit(vm, frame, elements.size() + edit.count);
    return Value();
  }
  const Value fill = fill_for(elements);
  // A position past the end appends: with 3 elements, an insert at 10 goes to position 3 and
  // leaves no gap.
  const std::size_t at = std::min(edit.index, elements.size());
  make_array_room(*edit.array, elements.size() + edit.count, fill);
  elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(at), edit.count, fill);
  return Value();
}

SResult<Value> eval_dyn_array_remove(Vm& vm, const ir::DynArrayRemove& node, CallFrame& frame,
                                     std::optional<ObjId> context) {
  QV7_TRY(const ArrayEdit edit, resolve_array_edit(vm, node, frame, context));
  if (edit.elements == nullptr) return Value();
  std::vector<Value>& elements = *edit.elements;
  if (edit.index >= elements.size()) return Value();
  // The count is cut at the end of the array: with 5 elements, removing 10 from position 3 erases
  // positions 3 and 4. The check above has already ruled out a start past the end.
  const std::size_t end = std::min(edit.index + edit.count, elements.size());
  elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(edit.index),
                 elements.begin() + static_cast<std::ptrdiff_t>(end));
  return Value();
}

}  // namespace qv7::script
