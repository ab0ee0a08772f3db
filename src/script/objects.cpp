/*
 * Creates live script objects from class defaults, turns package objects live on demand, and
 * builds the names that messages and traces show. A NotLoaded package object becomes live, a class
 * object or Unloadable, and instantiate_object does not retry the last. Both creation paths fill
 * the value list first and then call set_object_intrinsics, which overwrites slots in that list.
 * Records are looked up again by ObjId after calls that may append to the table, since an append
 * can relocate them.
 */
#include "script/objects.h"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/fatal.h"
#include "package/set.h"
#include "script/class_loading.h"

namespace qv7::script {
namespace {

void mark_unloadable(ClassDb& db, ObjId id) {
  db.objects.at(id).set_values(object_values::Unloadable{});
}

}  // namespace

ObjId new_object(ClassDb& db, EntryIndex class_entry, Name name) {
  return new_object_named(db, class_entry, name, std::nullopt);
}

ObjId new_object_named(ClassDb& db, EntryIndex class_entry, Name name,
                       std::optional<ObjId> outer) {
  ScriptObject object;
  // The list charged before it is made: in script code (New) a new object
  // past the budget fails the call with nothing made.
  const std::vector<Value>& defaults = db.entry(class_entry).defaults;
  object.values_charge.add(static_cast<std::int64_t>(defaults.size() * sizeof(Value)));
  // Copies the defaults, so later changes to the class entry do not reach this object. set_values
  // then settles the charge to the capacity of the copy.
  object.set_values(defaults);
  object.class_entry = class_entry;
  object.name = name;
  const ObjId id = db.objects.push(std::move(object));
  set_object_intrinsics(db, id, outer);
  return id;
}

bool instantiate_object(ClassDb& db, ObjId id, std::optional<EntryIndex> actor_class) {
  {
    const ScriptObject& object = db.objects.at(id);
    if (object.is_live() || object.class_entry_payload()) return true;
    if (std::holds_alternative<object_values::Unloadable>(object.values)) return false;
    // Without an export there is nothing to load from, so a record still NotLoaded here can never
    // become live.
    if (!object.export_key) {
      mark_unloadable(db, id);
      return false;
    }
  }
  // The key is copied because the loading below may append objects and so relocate the record that
  // holds it.
  const PackageKey key = *db.objects.at(id).export_key;
  auto loaded = package::package_set_load(db.packages(), key.package_name());
  if (!loaded.ok() || key.export_index >= (*loaded)->exports.size()) {
    mark_unloadable(db, id);
    return false;
  }
  const package::SharedPackage package = *loaded;
  const std::optional<EntryIndex> cls = class_entry_of_export(db, package, key.export_index);
  // entry_is_a takes the ancestor first. An empty actor_class turns the actor test off.
  if (!cls || (actor_class && entry_is_a(db, *actor_class, *cls))) {
    mark_unloadable(db, id);
    return false;
  }
  std::optional<LoadedObject> object = load_object(db, package, key.export_index);
  if (!object) {
    mark_unloadable(db, id);
    return false;
  }
  const package::ObjRef outer_ref = package->exports[key.export_index].package;
  // The outer is resolved before the record reference is taken below, because object_for_ref may
  // add a record for it and relocate the others.
  const std::optional<ObjId> outer =
      outer_ref == 0 ? std::nullopt : db.object_for_ref(package, outer_ref);

  ScriptObject& record = db.objects.at(id);
  // Loading may have turned the object into a class object meanwhile (an
  // export that is both referred to and loaded as a class); that form wins.
  if (record.class_entry_payload()) return true;
  record.class_entry = object->class_entry;
  record.set_values(std::move(object->values));
  record.state.reset();
  // Comes after set_values, which replaces the whole list and would discard intrinsics written
  // earlier.
  set_object_intrinsics(db, id, outer);
  return true;
}

void set_object_intrinsics(ClassDb& db, ObjId id, std::optional<ObjId> outer) {
  const ScriptObject& object = db.objects.at(id);
  if (!object.class_entry) return;
  const EntryIndex cls = *object.class_entry;
  const std::array<std::pair<NameText, Value>, 3> intrinsics = {{
      {NameText("Outer"), Value::of_object(outer)},
      {NameText("Name"), Value::of_name(object.name)},
      {NameText("Class"), Value::of_object(db.entry(cls).class_object)},
  }};
  for (const auto& [property, value] : intrinsics) {
    const std::optional<Name> name = db.find_name(property);
    if (!name) continue;
    const PropertyRecord* record = db.entry_property(cls, *name);
    if (!record) continue;
    // Only a live object has a list to write to, and the slot must lie inside it; otherwise this
    // property is skipped.
    std::vector<Value>* values = db.objects.at(id).live_values();
    if (values && record->slot < values->size()) (*values)[record->slot] = value;
  }
}

std::string object_name(ClassDb& db, ObjId id) {
  const ScriptObject& object = db.objects.at(id);
  // Name and key are copied out before the load, so neither depends on the record staying where it
  // is.
  const Name name = object.name;
  if (object.export_key) {
    const PackageKey key = *object.export_key;
    auto loaded = package::package_set_load(db.packages(), key.package_name());
    if (loaded.ok()) return package::object_path(**loaded, package::export_ref(key.export_index));
  }
  return std::string(db.name_text_or_bad(name));
}

std::string state_name(const ClassDb& db, ObjId id) {
  const std::optional<EntryIndex> state = db.objects.at(id).live_state();
  return state ? std::string(db.name_text_or_bad(db.entry(*state).name)) : std::string();
}

std::string class_entry_name(const ClassDb& db, EntryIndex entry) {
  if (entry >= db.entry_count()) return std::string(kBadNameText);
  return std::string(db.name_text_or_bad(db.entry(entry).name));
}

std::string function_full_name(const ClassDb& db, EntryIndex function) {
  const ClassDbEntry& f = db.entry(function);
  if (!f.package || f.export_index >= f.package->exports.size()) {
    core::fatal(fmt::format("function entry {} has no export in its package", function));
  }
  const package::Package& package = *f.package;
  // An outer reference of 0 means no owner: a function Foo is then called None.Foo.
  const package::ObjRef outer = package.exports[f.export_index].package;
  const std::string_view owner = outer == 0 ? std::string_view("None")
                                            : package::object_name(package, outer);
  return fmt::format("{}.{}", owner, db.name_text_or_bad(f.name));
}

Value class_object_property(ClassDb& db, ObjId id, std::uint64_t slot) {
  const std::optional<EntryIndex> stands_for = db.objects.at(id).class_entry_payload();
  if (!stands_for) return Value();
  const std::optional<EntryIndex> object_class = db.find_class_by_name("Object");
  const std::optional<Name> name = db.find_name("Name");
  if (!object_class || !name) return Value();
  // The slot is matched against the Name property as the class Object lays it out. If that is slot
  // 2, reading slot 2 gives the class's name and slot 3 gives Empty.
  const PropertyRecord* record = db.entry_property(*object_class, *name);
  if (!record || record->slot != slot) return Value();
  return Value::of_name(db.entry(*stands_for).name);
}

}  // namespace qv7::script
