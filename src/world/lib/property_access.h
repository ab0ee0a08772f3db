#pragma once
// The access layer: the only way engine code reads and writes actor state
// (every actor is a script object, and its state is its property values)
// and calls the game's script events.
//
//   PropertySlot loc = find_property(vm, actor, "Location");   // memoised per class
//   core::Vec3 at = read_vector_property(vm, actor, loc);
//   set_property(vm, actor, "bHidden", Value::of_bool(true));
//   Value r = call_event(vm, actor, "Touch", {Value::of_object(other)});
//
// A property is "missing" when the object has no class, its class has no
// property of that name, its values are not loaded, or the slot lies beyond
// them. A missing property reads as Empty (zeros for the vector readers) and
// a write to it is dropped; nothing here reports it. An object id outside the
// object table is a broken invariant.
//
// References returned here point into the object table: use them before the
// next call into script code, which may grow it.

#include <initializer_list>
#include <span>

#include "core/vec3.h"
#include "script/ids.h"
#include "script/name_text.h"
#include "script/value.h"
#include "script/value_readers.h"
#include "world/lib/property_slot.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The one shared, immutable Empty value that missing properties read as.
const script::Value& empty_value();

// Whether the object's class has the property, and its slot. The name is
// interned (added to the name table when new). For a fixed name
// (script/name_text.h) the class database keeps the answer per class, so
// the text is looked up once; any other text is looked up each call. An
// object without a class has none and interns nothing.
PropertySlot find_property(script::Vm& vm, script::ObjId object, script::NameText name);

// The property's value, or the shared Empty.
const script::Value& property_ref(script::Vm& vm, script::ObjId object, script::NameText name);
// The same from a slot found earlier.
const script::Value& property_slot_ref(script::Vm& vm, script::ObjId object, PropertySlot slot);

// A copy of the property's value; Empty when missing.
script::Value get_property(script::Vm& vm, script::ObjId object, script::NameText name);
// Replaces the property's value; a missing property drops `value`.
void set_property(script::Vm& vm, script::ObjId object, script::NameText name, script::Value value);
// set_property of a copy of `value` for each name in turn, with one fetch
// of the object's record.
void set_each_property(script::Vm& vm, script::ObjId object, std::span<const script::NameText> names,
                       const script::Value& value);
// Writes a vector (a Vector struct value) to the named property.
void set_vector_property(script::Vm& vm, script::ObjId object, script::NameText name, core::Vec3 v);
// The same at a slot found earlier.
void set_property_slot(script::Vm& vm, script::ObjId object, PropertySlot slot,
                       script::Value value);

// A struct property's first three members as integers (a rotator): Int
// itself, Byte and Bool their value, Float truncated and saturated with NaN
// as 0, anything else 0. Missing members, and anything but a struct, 0.
script::Rotator get_int_vector_property(script::Vm& vm, script::ObjId object,
                                        script::NameText name);
// The same as floats (a vector): Float itself, Int and Byte converted, Bool
// and anything else 0.
core::Vec3 get_float_vector_property(script::Vm& vm, script::ObjId object, script::NameText name);
// The vector reading from a slot found earlier, for hot paths; a struct of
// fewer than three members reads as (0, 0, 0).
core::Vec3 read_vector_property(script::Vm& vm, script::ObjId object, PropertySlot slot);
// That reading of a value already fetched. Inline: the passes over every
// actor read Locations this way.
inline core::Vec3 read_vector_value(const script::Value& value) {
  constexpr std::size_t kVectorMembers = 3;
  if (!value.is(script::ValueTag::Struct) || value.member_count() < kVectorMembers) return {};
  return script::arg_vector(value);
}

// The slot of a property of the class "Actor", by name, valid for objects of
// every actor class (subclasses keep their parent's slots). Never interns;
// kept per class like find_property's answers.
PropertySlot actor_property_slot(script::Vm& vm, script::NameText name);

// Calls the object's event or function of that name. A name the object does
// not define, or an empty or switched-off function, answers Empty. A script
// error is contained: the line "<object name> <event>: <error>" goes to the
// World's error log (to the script log when no World is attached) and the
// answer is Empty. Out-parameters are written back into `args`.
script::Value call_event(script::Vm& vm, script::ObjId object, script::NameText name,
                         std::span<script::Value> args);
script::Value call_event(script::Vm& vm, script::ObjId object, script::NameText name,
                         std::initializer_list<script::Value> args = {});

// A deep copy: texts, struct members and array elements are copied.
script::Value clone_value(const script::Value& value);

}  // namespace qv7::world
