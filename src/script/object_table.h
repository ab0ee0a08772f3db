#pragma once
// The object table: every object script code can name, by ObjId (its
// position). Records are only appended, never removed or moved, so an ObjId
// stays valid for the life of the runtime; a destroyed actor keeps its
// record with `destroyed` set.
//
// The operations that need the class database (creating objects of a class,
// making package objects live, names) are in script/objects.h.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "script/ids.h"
#include "script/memory_budget.h"
#include "script/package_key.h"
#include "script/property_type.h"
#include "script/value.h"

namespace qv7::script {

namespace object_values {
// A package object whose properties have not been read yet.
struct NotLoaded {};
// A package object that could not be made live, or must not be; stays so.
struct Unloadable {};
// The object stands for a class-database entry and holds no values.
struct ClassEntry {
  EntryIndex entry = 0;
};
}  // namespace object_values

// The live form is the list of property values, one per value slot of the
// object's class.
using ObjectValues = std::variant<std::vector<Value>, object_values::NotLoaded,
                                  object_values::Unloadable, object_values::ClassEntry>;

struct ScriptObject {
  // Assign through set_values, which keeps values_charge right.
  ObjectValues values = object_values::NotLoaded{};
  // What the live value list is charged with (its capacity in Values; the
  // values charge for themselves).
  ScriptMemoryCharge values_charge;
  // The state the object is in; meaningful only while the object is live.
  std::optional<EntryIndex> state;
  std::optional<EntryIndex> class_entry;
  std::optional<PackageKey> export_key;  // the package export it comes from
  Name name;
  bool destroyed = false;  // written by the world only

  // Replaces the values (the old ones released) and settles the charge of
  // the list: counts only, so a caller that must not pass the budget
  // charges the list first (values_charge.add).
  void set_values(ObjectValues form);

  bool is_live() const { return std::holds_alternative<std::vector<Value>>(values); }
  // The property values of a live object, else null.
  std::vector<Value>* live_values() { return std::get_if<std::vector<Value>>(&values); }
  const std::vector<Value>* live_values() const {
    return std::get_if<std::vector<Value>>(&values);
  }
  // The entry a class object stands for, else none.
  std::optional<EntryIndex> class_entry_payload() const {
    if (auto* c = std::get_if<object_values::ClassEntry>(&values)) return c->entry;
    return std::nullopt;
  }
  // The state, or none when the object is not live.
  std::optional<EntryIndex> live_state() const { return is_live() ? state : std::nullopt; }
};

struct ObjectTable {
  std::vector<ScriptObject> object_list;
  // The one object of each package export that has been referred to.
  std::unordered_map<PackageKey, ObjId, PackageKeyHash> objects_by_key;

  std::size_t size() const { return object_list.size(); }
  // The record of an object; an id outside the table is a broken invariant.
  // Inline: the interpreter reaches an object's values this way on every
  // property access.
  ScriptObject& at(ObjId id) {
    if (id.index >= object_list.size()) bad_object(id);
    return object_list[id.index];
  }
  const ScriptObject& at(ObjId id) const {
    if (id.index >= object_list.size()) bad_object(id);
    return object_list[id.index];
  }

  // Appends a record and returns its id.
  ObjId push(ScriptObject object);

  [[noreturn]] void bad_object(ObjId id) const;
};

// The object of a package export, created NotLoaded under `name` when the
// key has none yet. A later call with another name returns the same object;
// the first name stays.
ObjId object_for_key(ObjectTable& table, const PackageKey& key, Name name);

// Appends a live object holding exactly `values`; no intrinsics are written.
// For the world and Object.Copy, which prepare the values themselves.
ObjId push_prepared_object(ObjectTable& table, Name name, EntryIndex class_entry,
                           std::vector<Value> values);

// The class the object stands for: for a class object its `class_entry` when
// set, else the entry it stands for; for any other object its `class_entry`.
std::optional<EntryIndex> class_of_object(const ObjectTable& table, ObjId id);

}  // namespace qv7::script
