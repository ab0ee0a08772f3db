// Places: resolving an assignable expression to a base and a path, and
// reading and writing through it. Unreachable targets are never errors: a
// read gives Empty and a store is dropped.

#include "script/place.h"

#include <fmt/format.h>

#include <span>
#include <utility>

#include "script/eval.h"
#include "script/eval_internal.h"
#include "script/objects.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"

namespace qv7::script {
namespace {

// Starts the path with the Member step that storing and reading demand as the first one; without
// it no storage is reached.
Place rooted(decltype(Place::base) base, SlotIndex slot) {
  Place p{std::move(base), {}};
  p.path.push_back({PlaceStep::Kind::Member, slot});
  return p;
}

// The storage array a place's first step indexes; empty for a Temp place
// and for an object that is not live.
std::span<Value> storage_of(Vm& vm, const Place& place, CallFrame& frame) {
  if (std::holds_alternative<Place::Local>(place.base)) {
    return {frame.locals.data(), frame.locals.size()};
  }
  if (const auto* instance = std::get_if<Place::Instance>(&place.base)) {
    // ObjectTable::at is fatal for an id outside the table, so the range is tested first and such
    // a place simply gets empty storage.
    if (instance->object.index >= vm.db.objects.size()) return {};
    std::vector<Value>* values = vm.db.objects.at(instance->object).live_values();
    return values != nullptr ? std::span<Value>(*values) : std::span<Value>();
  }
  if (const auto* defaults = std::get_if<Place::Default>(&place.base)) {
    // These are the class entry's own defaults, not a copy: a store here changes what new_object
    // gives to objects made afterwards.
    return vm.db.entry(defaults->entry).defaults;
  }
  // With an empty span the callers' test of the first slot fails for any index, which is how
  // stores through a Temp are dropped.
  return {};
}

void log_array_index(Vm& vm, const ir::ArrayElement& node, std::size_t index) {
  push_script_log(vm, fmt::format("array index {} out of bounds for {} (size {})", index,
                                  vm.db.name_text_or_bad(node.property), node.size));
}

SResult<Place> lvalue_context(Vm& vm, const ir::Context& node, CallFrame& frame,
                              std::optional<ObjId> context) {
  QV7_TRY(Value object, evaluate_expression(vm, *node.object, frame, context));
  if (object.is(ValueTag::Object)) {
    if (const std::optional<ObjId> o = object.as_object()) {
      // The object must be live before its member is used, because storage_of gives nothing for
      // one still NotLoaded. The new context applies to the member part only.
      if (instantiate_object(vm.db, *o, vm.actor_class)) {
        return evaluate_lvalue(vm, *node.member, frame, o);
      }
    }
  }
  // Reached when the value is not an object, refers to none, or refers to an Unloadable object.
  // The member expression is then not evaluated, so its side effects do not happen.
  log_accessed_none(vm, frame);
  return Place::temp(Value());
}

// Does not make the object live, since a Default member needs only the class that class_of_object
// finds. A reference to no object gives an Empty Temp without a log line.
SResult<Place> lvalue_class_context(Vm& vm, const ir::ClassContext& node, CallFrame& frame,
                                    std::optional<ObjId> context) {
  QV7_TRY(Value object, evaluate_expression(vm, *node.class_ref, frame, context));
  if (object.is(ValueTag::Object)) {
    if (const std::optional<ObjId> o = object.as_object()) {
      return evaluate_lvalue(vm, *node.member, frame, o);
    }
  }
  return Place::temp(Value());
}

SResult<Place> lvalue_array_element(Vm& vm, const ir::ArrayElement& node, CallFrame& frame,
                                    std::optional<ObjId> context) {
  // The index is evaluated before the array expression, so side effects in scripts happen in that
  // order. It does not receive the context that applies to the array.
  QV7_TRY(Value index_value, evaluate_expression(vm, *node.index, frame, no_context()));
  std::size_t index = place_index(index_value);
  QV7_TRY(Place place, evaluate_lvalue(vm, *node.array, frame, context));
  if (place.path.empty() || place.path.back().kind != PlaceStep::Kind::Member) return place;
  // A static array occupies consecutive slots: an index past its end would
  // reach the neighbouring properties, so it is held to the last element.
  if (node.size > 0 && index >= node.size) {
    log_array_index(vm, node, index);
    index = static_cast<std::size_t>(node.size - 1);
  }
  // Elements are reached by shifting the last slot, with no step added: for an array of 4 starting
  // at slot 12, index 2 gives slot 14, and index 9 is held to 3 and gives slot 15.
  place.path.back().index += index;
  return place;
}

SResult<Place> lvalue_dyn_array_element(Vm& vm, const ir::DynArrayElement& node,
                                        CallFrame& frame, std::optional<ObjId> context) {
  QV7_TRY(Value index_value, evaluate_expression(vm, *node.index, frame, no_context()));
  const std::size_t index = place_index(index_value);
  QV7_TRY(Place place, evaluate_lvalue(vm, *node.array, frame, context));
  // The index is not checked against the array here, because the length may change before the
  // place is used. store_to_place grows a short array, while peek_place and locate_place find
  // nothing past its end.
  place.path.push_back({PlaceStep::Kind::Element, index});
  return place;
}

SResult<Place> lvalue_struct_member(Vm& vm, const ir::StructMember& node, CallFrame& frame,
                                    std::optional<ObjId> context) {
  QV7_TRY(Place place, evaluate_lvalue(vm, *node.struct_value, frame, context));
  // A member of a Temp is copied out at once into a new Temp. Adding a step instead would lose it,
  // because peek_place finds nothing for a Temp with a path.
  if (const auto* temp = std::get_if<Place::Temp>(&place.base)) {
    const Value& held = temp->value;
    if (held.is(ValueTag::Struct) && held.member_count() > node.slot) {
      return Place::temp(held.member(node.slot));
    }
    return Place::temp(Value());
  }
  place.path.push_back({PlaceStep::Kind::Member, node.slot});
  return place;
}

}  // namespace

std::size_t place_index(const Value& index) {
  const std::int32_t i = arg_int(index);
  // A negative index becomes 0, so -3 names the first element. The sign is tested before the cast,
  // which would turn -1 into the largest std::size_t.
  return i < 0 ? 0 : static_cast<std::size_t>(i);
}

void log_accessed_none(Vm& vm, const CallFrame& frame) {
  if (vm_script_log_full(vm)) return;
  // The offset is padded to six characters including the prefix, so 26 is shown as 0x001a.
  push_script_log(vm, fmt::format("{}: accessed none (statement at {:#06x})",
                                  function_full_name(vm.db, frame.function), vm.current_offset));
}

// Announces the memory that growing to `length` elements needs and then reserves it. The size
// stays as it was; the caller does the resize. A length the array already has is a no-op.
void make_array_room(Value& array, std::size_t length, const Value& fill) {
  const std::size_t size = array.as_array().size();
  if (length <= size) return;
  // A new block is counted in full, and only when the capacity is too small. With size 3 and
  // capacity 4, length 4 counts no block and one copy of fill, while length 10 counts a block of
  // 10 Values and 7 copies.
  const std::uint64_t room = length > array.as_array().capacity() ? length * sizeof(Value) : 0;
  expect_script_memory(room + (length - size) * copy_charge(fill));
  array.reserve_elements(length);
}

void log_array_limit(Vm& vm, const CallFrame& frame, std::uint64_t requested) {
  // A script may ask again and again: no line to make once the log is full.
  if (vm_script_log_full(vm)) return;
  push_script_log(vm, fmt::format("{}: dynamic array of {} elements refused (limit {})",
                                  function_full_name(vm.db, frame.function), requested,
                                  kMaxDynArrayLength));
}

// Resolves recursively: the inner expression gives a place, and the array and struct cases extend
// its path. Local, Instance and Default are the roots. An Instance or Default access without a
// receiver becomes an Empty Temp, so callers need no separate check for it.
SResult<Place> evaluate_lvalue(Vm& vm, const IrNode& node, CallFrame& frame,
                               std::optional<ObjId> context) {
  switch (node.kind()) {
    case IrKind::Local: return rooted(Place::Local{}, node.as<ir::Local>().slot);
    case IrKind::Instance: {
      const std::optional<ObjId> object = receiver_of(frame, context);
      if (!object) return Place::temp(Value());
      return rooted(Place::Instance{*object}, node.as<ir::Instance>().slot);
    }
    case IrKind::Default: {
      const std::optional<ObjId> object = receiver_of(frame, context);
      if (!object) return Place::temp(Value());
      const std::optional<EntryIndex> cls = class_of_object(vm.db.objects, *object);
      if (!cls) return Place::temp(Value());
      return rooted(Place::Default{*cls}, node.as<ir::Default>().slot);
    }
    case IrKind::Context: return lvalue_context(vm, node.as<ir::Context>(), frame, context);
    case IrKind::ClassContext:
      return lvalue_class_context(vm, node.as<ir::ClassContext>(), frame, context);
    case IrKind::ArrayElement:
      return lvalue_array_element(vm, node.as<ir::ArrayElement>(), frame, context);
    case IrKind::DynArrayElement:
      return lvalue_dyn_array_element(vm, node.as<ir::DynArrayElement>(), frame, context);
    case IrKind::StructMember:
      return lvalue_struct_member(vm, node.as<ir::StructMember>(), frame, context);
    default: {
      // Other expressions name no storage. They are evaluated once, here, and the result is kept
      // in the place, so reading it later does not run them again.
      QV7_TRY(Value value, evaluate_expression(vm, node, frame, context));
      return Place::temp(std::move(value));
    }
  }
}

// Walks the path from the root slot, moving a cursor one step at a time. For the path Member 5,
// Element 2, Member 1, slot 5 must hold an Array, which is grown to 3 elements if shorter, and
// member 1 of its third element is then set. A step that meets another kind of value ends the
// store.
void store_to_place(Vm& vm, const Place& place, CallFrame& frame, Value value) {
  const std::span<Value> storage = storage_of(vm, place, frame);
  const PlacePath& path = place.path;
  if (path.empty() || path[0].kind != PlaceStep::Kind::Member || path[0].index >= storage.size()) {
    return;
  }
  Value* cursor = &storage[path[0].index];
  for (std::size_t k = 1; k < path.size(); ++k) {
    const std::size_t i = path[k].index;
    if (path[k].kind == PlaceStep::Kind::Element) {
      if (!cursor->is(ValueTag::Array)) return;
      std::vector<Value>& elements = cursor->as_array_mut();
      if (i >= elements.size()) {
        // The limit counts elements, so index kMaxDynArrayLength is the first one refused, and the
        // log reports it as a request for one element more than the limit.
        if (i >= kMaxDynArrayLength) {
          log_array_limit(vm, frame, static_cast<std::uint64_t>(i) + 1);
          return;
        }
        // New elements take the shape of the first one: storing at index 5 of an array of two Ints
        // leaves elements 2 to 4 as 0. An empty array offers no model, so its gaps are filled with
        // Empty.
        const Value fill = elements.empty() ? Value() : zero_value_like(elements.front());
        make_array_room(*cursor, i + 1, fill);
        elements.resize(i + 1, fill);
      }
      cursor = &elements[i];
      continue;
    }
    // An Empty value becomes a struct just large enough for this member: index 2 makes three Empty
    // members. An existing struct is not enlarged, and an index past its members drops the store.
    if (cursor->is(ValueTag::Empty)) cursor->operator=(Value::of_struct(std::vector<Value>(i + 1)));
    if (!cursor->is(ValueTag::Struct) || cursor->member_count() <= i) return;
    // A path that ends in a struct member finishes here. The assignment after the loop serves
    // paths that end in the root slot or in an array element.
    if (k + 1 == path.size()) {
      cursor->set_member(i, std::move(value));
      return;
    }
    cursor = &cursor->members_mut()[i];
  }
  *cursor = std::move(value);
}

// Follows the path without changing anything and returns a pointer to the value, or null when a
// step does not fit. The pointer leads into the storage, the place's own Temp or `scratch`, so use
// it before any of these changes or goes away.
const Value* peek_place(Vm& vm, const Place& place, const CallFrame& frame, Value& scratch) {
  if (const auto* temp = std::get_if<Place::Temp>(&place.base)) {
    return place.path.empty() ? &temp->value : nullptr;
  }
  const std::span<const Value> storage =
      storage_of(vm, place, const_cast<CallFrame&>(frame));  // read only
  const PlacePath& path = place.path;
  if (path.empty() || path[0].kind != PlaceStep::Kind::Member || path[0].index >= storage.size()) {
    return nullptr;
  }
  const Value* cursor = &storage[path[0].index];
  for (std::size_t k = 1; k < path.size(); ++k) {
    const std::size_t i = path[k].index;
    if (path[k].kind == PlaceStep::Kind::Element) {
      if (!cursor->is(ValueTag::Array) || cursor->as_array().size() <= i) return nullptr;
      cursor = &cursor->as_array()[i];
      continue;
    }
    if (!cursor->is(ValueTag::Struct) || cursor->member_count() <= i) return nullptr;
    if (cursor->members_inline()) {
      // Inline members are scalars: no further step fits them.
      if (k + 1 != path.size()) return nullptr;
      // Inline members are handed out as a copy, so the result points at the caller's scratch and
      // not into the struct.
      scratch = cursor->member(i);
      return &scratch;
    }
    cursor->visit_member(i, [&](const Value& member) { cursor = &member; });
  }
  return cursor;
}

Value read_place(Vm& vm, const Place& place, const CallFrame& frame) {
  Value scratch;
  const Value* found = peek_place(vm, place, frame, scratch);
  if (found == nullptr) return Value();
  // Returning the local by name lets it be moved out. In the other case the value still belongs to
  // the storage or the place and has to be copied.
  if (found == &scratch) return scratch;
  return *found;
}

// Gives a writable pointer to a value that already exists. Unlike store_to_place it neither grows
// arrays nor turns Empty into a struct, and a Temp gives null. Growing a list on the path can
// invalidate the pointer.
Value* locate_place(Vm& vm, const Place& place, CallFrame& frame) {
  const std::span<Value> storage = storage_of(vm, place, frame);
  const PlacePath& path = place.path;
  if (path.empty() || path[0].kind != PlaceStep::Kind::Member || path[0].index >= storage.size()) {
    return nullptr;
  }
  Value* cursor = &storage[path[0].index];
  for (std::size_t k = 1; k < path.size(); ++k) {
    const std::size_t i = path[k].index;
    if (path[k].kind == PlaceStep::Kind::Element) {
      if (!cursor->is(ValueTag::Array) || cursor->as_array().size() <= i) return nullptr;
      cursor = &cursor->as_array_mut()[i];
      continue;
    }
    if (!cursor->is(ValueTag::Struct) || cursor->member_count() <= i) return nullptr;
    cursor = &cursor->members_mut()[i];
  }
  return cursor;
}

Value zero_value_like(const Value& model) {
  switch (model.tag()) {
    case ValueTag::Empty: return Value();
    case ValueTag::Byte: return Value::of_byte(0);
    case ValueTag::Int: return Value::of_int(0);
    case ValueTag::Bool: return Value::of_bool(false);
    case ValueTag::Float: return Value::of_float(0.0f);
    case ValueTag::Name: return Value::of_name(kNoneName);
    case ValueTag::Str: return Value::of_str(std::string());
    case ValueTag::Object: return Value::none_object();
    case ValueTag::Struct: {
      std::vector<Value> members;
      members.reserve(model.member_count());
      // Members are zeroed recursively, so nested structs keep their layout. A struct of Int 7,
      // Str "ab" and an Array of three becomes 0, "" and an array with no elements.
      for (std::size_t i = 0; i < model.member_count(); ++i) {
        members.push_back(model.visit_member(i, [](const Value& m) { return zero_value_like(m); }));
      }
      return Value::of_struct(std::move(members));
    }
    case ValueTag::Array: return Value::of_array({});
    case ValueTag::Delegate: return Value::of_delegate(std::nullopt, kNoneName);
  }
  // Reached only if the tag is none of the enumerators listed above.
  return Value();
}

}  // namespace qv7::script
