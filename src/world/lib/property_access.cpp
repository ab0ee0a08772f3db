/*
 * Reads and writes the properties of script objects and sends them events. A name is resolved
 * through the object's class to a slot, and the slot indexes the object's live values; a
 * PropertySlot keeps that result for later use. A miss is not an error: reads give one shared
 * empty value and writes do nothing. call_event looks up a handler, runs it, and turns a script
 * error into a log line and an empty result, so callers need no error path.
 */
#include "world/lib/property_access.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "script/call.h"
#include "script/state.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

using script::ObjId;
using script::Value;
using script::Vm;

namespace {

// Made before main, and never changed.
const Value kEmptyValue;

}  // namespace

const Value& empty_value() { return kEmptyValue; }

namespace {

// The value in `slot` of an object's record, or null when the object holds
// no values or no such slot (ClassDb::kNoSlot lies past every list's end).
template <class Record>
auto* slot_value(Record& record, std::uint64_t slot) {
  auto* values = record.live_values();
  // The bound is checked at full 64-bit width before the cast, so kNoSlot fails the test and is
  // never narrowed into a small index. With 12 values, slot 11 is the last that resolves.
  return values != nullptr && slot < values->size() ? &(*values)[static_cast<std::size_t>(slot)] : nullptr;
}

PropertySlot class_property_slot(Vm& vm, script::EntryIndex class_entry, script::NameText name,
                                 script::NameUse use) {
  const std::uint64_t slot = vm.db.entry_property_slot(class_entry, name, use);
  // Turns the kNoSlot marker into a default PropertySlot, so that users of a slot test its found
  // flag and need not know the marker.
  return slot == script::ClassDb::kNoSlot ? PropertySlot{} : PropertySlot{true, slot};
}

}  // namespace

// Lets a caller look a name up once and then use the slot functions. The slot comes from this
// object's class, and nothing checks the class when it is used on another object.
PropertySlot find_property(Vm& vm, ObjId object, script::NameText name) {
  const std::optional<script::EntryIndex> class_entry = vm.db.objects.at(object).class_entry;
  if (!class_entry) return {};
  return class_property_slot(vm, *class_entry, name, script::NameUse::Intern);
}

const Value& property_slot_ref(Vm& vm, ObjId object, PropertySlot slot) {
  if (!slot.found) return kEmptyValue;
  // The result refers to the stored value itself, so a later write to the property shows through
  // it. Code that needs the old value after a write must hold a copy, as get_property returns.
  const Value* value = slot_value(std::as_const(vm.db.objects.at(object)), slot.slot);
  return value != nullptr ? *value : kEmptyValue;
}

// Finding the slot interns at most a name, which moves no object record,
// so one fetch of the record serves the lookup and the read.
const Value& property_ref(Vm& vm, ObjId object, script::NameText name) {
  const script::ScriptObject& record = vm.db.objects.at(object);
  if (!record.class_entry) return kEmptyValue;
  const Value* value =
      slot_value(record, vm.db.entry_property_slot(*record.class_entry, name, script::NameUse::Intern));
  return value != nullptr ? *value : kEmptyValue;
}

Value get_property(Vm& vm, ObjId object, script::NameText name) {
  return property_ref(vm, object, name);
}

// The new value replaces the old one whole, with no conversion to the type that stood there: an
// Int written over a Float leaves an Int.
void set_property(Vm& vm, ObjId object, script::NameText name, Value value) {
  script::ScriptObject& record = vm.db.objects.at(object);
  if (!record.class_entry) return;
  if (Value* target =
          slot_value(record, vm.db.entry_property_slot(*record.class_entry, name, script::NameUse::Intern))) {
    *target = std::move(value);
  }
}

// The record is fetched once for all the names. A name that the class lacks is skipped and the
// rest are still written, each with its own copy of the value.
void set_each_property(Vm& vm, ObjId object, std::span<const script::NameText> names, const Value& value) {
  script::ScriptObject& record = vm.db.objects.at(object);
  if (!record.class_entry) return;
  for (const script::NameText name : names) {
    if (Value* target =
            slot_value(record, vm.db.entry_property_slot(*record.class_entry, name, script::NameUse::Intern))) {
      *target = value;
    }
  }
}

void set_vector_property(script::Vm& vm, script::ObjId object, script::NameText name, core::Vec3 v) {
  set_property(vm, object, name, script::vector_value(v));
}

void set_property_slot(Vm& vm, ObjId object, PropertySlot slot, Value value) {
  if (!slot.found) return;
  if (Value* target = slot_value(vm.db.objects.at(object), slot.slot)) *target = std::move(value);
}

script::Rotator get_int_vector_property(Vm& vm, ObjId object, script::NameText name) {
  return script::arg_rotator(property_ref(vm, object, name));
}

core::Vec3 get_float_vector_property(Vm& vm, ObjId object, script::NameText name) {
  return script::arg_vector(property_ref(vm, object, name));
}

core::Vec3 read_vector_property(Vm& vm, ObjId object, PropertySlot slot) {
  return read_vector_value(property_slot_ref(vm, object, slot));
}

// Resolves the name against the class Actor, so no object is needed. Without that class the slot
// is not found, and the slot functions then read empty and drop writes.
PropertySlot actor_property_slot(Vm& vm, script::NameText name) {
  const std::optional<script::EntryIndex> actor = vm.db.find_class_by_name("Actor");
  if (!actor) return {};
  return class_property_slot(vm, *actor, name, script::NameUse::Find);
}

namespace {

// Events with at most this many arguments copy them onto the stack.
constexpr std::size_t kInlineEventArgs = 4;

// Runs the event's handler and contains its script error.
Value run_event_handler(Vm& vm, ObjId object, script::NameText name, script::EntryIndex handler,
                        std::span<Value> args) {
  script::NativeResult result = script::call_function(vm, handler, object, args);
  if (result.ok()) return std::move(result).value();
  // The line reads as object name, event name and error text. It goes to the World's error log
  // when one is attached and to the script log otherwise, so errors raised without a World are
  // recorded too.
  std::string line = fmt::format("{} {}: {}", vm.db.name_text_or_bad(vm.db.objects.at(object).name),
                                 name.text(), result.error().text());
  if (World* world = attached_world(vm)) {
    append_error_log(*world, std::move(line));
  } else {
    script::push_script_log(vm, std::move(line));
  }
  // A failed handler gives the same empty value as a missing one, so the caller cannot tell them
  // apart from the result.
  return Value();
}

}  // namespace

// The handler works directly on the caller's span, so whatever it writes to its arguments is
// visible there afterwards. The overload that takes a list passes copies, and such writes are
// lost.
Value call_event(Vm& vm, ObjId object, script::NameText name, std::span<Value> args) {
  const std::optional<script::EntryIndex> handler = script::event_handler(vm, object, name);
  if (!handler) return Value();
  return run_event_handler(vm, object, name, *handler, args);
}

// Most objects handle most events not at all, so the handler is found
// before the arguments are copied to where the handler may write them.
Value call_event(Vm& vm, ObjId object, script::NameText name, std::initializer_list<Value> args) {
  const std::optional<script::EntryIndex> handler = script::event_handler(vm, object, name);
  if (!handler) return Value();
  if (args.size() <= kInlineEventArgs) {
    std::array<Value, kInlineEventArgs> list;
    std::copy(args.begin(), args.end(), list.begin());
    // The span covers only the arguments given: with two, the handler sees two, although the array
    // holds four values.
    return run_event_handler(vm, object, name, *handler, std::span<Value>(list.data(), args.size()));
  }
  // Five or more arguments do not fit the array and are copied to the heap.
  std::vector<Value> list(args);
  return run_event_handler(vm, object, name, *handler, std::span<Value>(list));
}

Value clone_value(const Value& value) { return value; }

}  // namespace qv7::world
