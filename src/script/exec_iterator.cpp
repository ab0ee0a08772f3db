// foreach loops: the iterator native is called once with the current values
// of the loop's arguments and answers every row; each iteration stores its
// row into the arguments that are assignable places.

#include "script/exec_iterator.h"

#include <chrono>
#include <span>
#include <utility>
#include <vector>

#include "script/eval.h"
#include "script/eval_internal.h"
#include "script/memory_budget.h"
#include "script/native_registry.h"
#include "script/objects.h"
#include "script/place.h"
#include "script/vm.h"

namespace qv7::script {
namespace {

// Decides which arguments start_foreach resolves to a place. An argument of any other kind is
// passed to the native by value and receives nothing from the rows.
bool is_assignable(const IrNode& node) {
  switch (node.kind()) {
    case IrKind::Local:
    case IrKind::Instance:
    case IrKind::ArrayElement:
    case IrKind::DynArrayElement:
    case IrKind::StructMember: return true;
    default: return false;
  }
}

// A row is indexed by argument position, not by its order among the places. A row too short to
// reach a place leaves that place with its previous value.
void apply_row(Vm& vm, const IteratorRecord& record, std::size_t row, CallFrame& frame) {
  const std::vector<Value>& values = record.results[row];
  for (const auto& [position, place] : record.places) {
    if (position < values.size()) store_to_place(vm, place, frame, values[position]);
  }
}

// After the last row, object arguments are left naming no object.
void clear_object_places(Vm& vm, const std::vector<std::pair<std::size_t, Place>>& places,
                         std::span<const Value> values, CallFrame& frame) {
  // The caller's `values` pick what to clear: a place is reset only if the value at its position
  // is tagged Object, so numbers and strings keep what they last held.
  for (const auto& [position, place] : places) {
    if (position < values.size() && values[position].is(ValueTag::Object)) {
      store_to_place(vm, place, frame, Value::none_object());
    }
  }
}

}  // namespace

SResult<std::optional<StatementIndex>> start_foreach(Vm& vm, const ir::Iterator& node,
                                                     StatementIndex index, CallFrame& frame) {
  const IrNode* call = node.call.get();
  // The native runs on the frame's own object unless the call is written through a context. A
  // context that doesn't evaluate to an object leaves no receiver, and the call still goes ahead.
  std::optional<ObjId> receiver = frame.self_object;
  if (const auto* context = call->get_if<ir::Context>()) {
    QV7_TRY(const Value object, evaluate_expression(vm, *context->object, frame, no_context()));
    receiver = object.is(ValueTag::Object) ? object.as_object() : std::nullopt;
    call = context->member.get();
  }

  EntryIndex function = 0;
  const IrList* arguments = nullptr;
  if (const auto* final_call = call->get_if<ir::Final>()) {
    function = final_call->function.index;
    arguments = &final_call->arguments;
  } else if (const auto* native = call->get_if<ir::Native>(); native && native->declaration) {
    function = native->declaration->index;
    arguments = &native->arguments;
  } else {
    return core::Err{ScriptError::runtime("iterator over a non-function")};
  }

  const std::string full_name = function_full_name(vm.db, function);
  // Looked up before the arguments are evaluated, so an unregistered iterator fails without
  // running their side effects.
  const auto found = vm.iterator_natives.find(native_key(full_name));
  if (found == vm.iterator_natives.end()) {
    return core::Err{ScriptError::unimplemented(full_name)};
  }
  const IteratorNativeFn native = found->second;

  std::vector<Value> values;
  std::vector<std::pair<std::size_t, Place>> places;
  values.reserve(arguments->size());
  for (std::size_t i = 0; i < arguments->size(); ++i) {
    const IrNode& argument = (*arguments)[i];
    if (is_assignable(argument)) {
      // The place is resolved once and kept in the record for later rows, so the argument's
      // expression is not evaluated again on each iteration.
      QV7_TRY(Place place, evaluate_lvalue(vm, argument, frame, no_context()));
      values.push_back(read_place(vm, place, frame));
      places.emplace_back(i, std::move(place));
    } else if (argument.is<ir::Nothing>()) {
      // An omitted argument still takes an entry, keeping `values` aligned with argument
      // positions: for (constant, local, omitted, local) there are four values, and places at
      // positions 1 and 3.
      values.emplace_back();
    } else {
      QV7_TRY(Value value, evaluate_expression(vm, argument, frame, no_context()));
      values.push_back(std::move(value));
    }
  }

  const auto start = std::chrono::steady_clock::now();
  QV7_TRY(IteratorRows rows, call_counting([&] { return native(vm, receiver, values); }));
  // Reached only when the native succeeded, so failed calls add nothing to the timings.
  if (vm.profiling()) {
    NativeTiming& timing = vm.native_timings[function];
    timing.calls += 1;
    timing.total += std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - start);
  }

  // Every row is made whether or not the loop reaches it (a body may break
  // out at once): a unit of the work meter's bucket each.
  vm.work.charge(rows.size());
  // No record is pushed here, so the jump to `node.end` must not lead to code that expects one for
  // this loop. The values passed to the call decide which places are cleared.
  if (rows.empty()) {
    clear_object_places(vm, places, values, frame);
    return std::optional<StatementIndex>(node.end);
  }
  IteratorRecord record;
  // Counted by capacity, since that is what the vectors hold allocated, and before the move below
  // empties `rows`.
  std::size_t row_bytes = rows.capacity() * sizeof(std::vector<Value>);
  for (const std::vector<Value>& row : rows) row_bytes += row.capacity() * sizeof(Value);
  record.rows_charge.add(static_cast<std::int64_t>(row_bytes));
  record.results = std::move(rows);
  record.places = std::move(places);
  record.position = 0;
  record.loop_start = index + 1;
  // The first row is stored while `record` is still local, because the push moves it away.
  apply_row(vm, record, 0, frame);
  frame.extras.push_iterator(std::move(record));
  return std::optional<StatementIndex>();
}

// With three rows, start_foreach applies row 0, two calls here apply rows 1 and 2, and the third
// call finds position 3 past the end and finishes the loop.
std::optional<StatementIndex> advance_foreach(Vm& vm, CallFrame& frame) {
  if (frame.extras.iterators_empty()) return std::nullopt;
  IteratorRecord record = std::move(frame.extras.last_iterator());
  frame.extras.pop_iterator();
  record.position += 1;
  if (record.position < record.results.size()) {
    apply_row(vm, record, record.position, frame);
    const StatementIndex loop_start = record.loop_start;
    frame.extras.push_iterator(std::move(record));
    return loop_start;
  }
  // `back()` has a row to return because start_foreach pushes a record only for a non-empty
  // result.
  clear_object_places(vm, record.places, record.results.back(), frame);
  // The finished record goes back on the frame, so this function never changes how many are
  // active; removing it is left to whatever ends the loop.
  frame.extras.push_iterator(std::move(record));
  return std::nullopt;
}

}  // namespace qv7::script
