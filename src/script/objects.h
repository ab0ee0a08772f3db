#pragma once
// Creating script objects and making package objects live, over the class
// database's object table (script/object_table.h).
//
//   ObjId a = new_object(db, cls, db.intern_name("Thing0"));     // class defaults
//   ObjId t = db.object_for_export(*pkg, 3);                     // NotLoaded
//   if (instantiate_object(db, t, actor_class)) { ... db.objects.at(t).live_values() ... }
//
// Any code that reads or writes the properties of a package object calls
// instantiate_object first. Nothing here returns an error: a package object
// that cannot be made live turns Unloadable for good, and its readers see no
// values and no state.

#include <cstdint>
#include <optional>
#include <string>

#include "script/class_db.h"
#include "script/ids.h"
#include "script/value.h"

namespace qv7::script {

// A new live object of the class with the class's default values and no
// outer; Outer, Name and Class are written where the class declares them.
// Any entry's defaults serve; the index must lie inside the entry table.
ObjId new_object(ClassDb& db, EntryIndex class_entry, Name name);
// The same with an outer object.
ObjId new_object_named(ClassDb& db, EntryIndex class_entry, Name name, std::optional<ObjId> outer);

// Makes a NotLoaded package object live from its export: its class's
// defaults with its own tags applied. True when the object is afterwards
// live or is a class object, false when it is (or becomes) Unloadable.
// Objects of `actor_class` or its subclasses are never made live here: the
// world creates a level's actors itself.
bool instantiate_object(ClassDb& db, ObjId id, std::optional<EntryIndex> actor_class);

// Writes Outer, Name and Class into the object's values where its class
// declares those properties (only into their first slot). Names never
// interned are skipped, so nothing is added to the name table.
void set_object_intrinsics(ClassDb& db, ObjId id, std::optional<ObjId> outer);

// For messages: a package object's dotted path (beginning with its
// package's name), else its name's text ("<bad name>" when out of range).
std::string object_name(ClassDb& db, ObjId id);

// The Name text of the live object's current state ("<bad name>" when out of
// range); empty when it is in none or not live.
std::string state_name(const ClassDb& db, ObjId id);

// How reports name a class-database entry: its name from the name table;
// "<bad name>" for a name index outside the table or an entry index outside
// the database.
std::string class_entry_name(const ClassDb& db, EntryIndex entry);

// "Class.Function" (or "State.Function") as spelled in the packages: the key
// under which natives are registered and the name in traces and errors.
std::string function_full_name(const ClassDb& db, EntryIndex function);

// Whether `entry` is `ancestor` or descends from it along the super chain.
inline bool entry_is_a(const ClassDb& db, EntryIndex ancestor, EntryIndex entry) {
  return db.entry_is_a(ancestor, entry);
}

// What a property read gives for an object that is not live or has no
// value in that slot (the caller checks that first): the class's own name
// for "Name" read on a class object, Empty otherwise.
Value class_object_property(ClassDb& db, ObjId id, std::uint64_t slot);

}  // namespace qv7::script
