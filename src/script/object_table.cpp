/*
 * Appends script objects to a table and finds them again by id or by package export. Both creating
 * functions append through push, whose id is the record's position, so objects made from a package
 * key and objects prepared by a caller share one id sequence. set_values keeps a record's memory
 * charge in step with its value list.
 */
#include "script/object_table.h"

#include <fmt/format.h>

#include "core/fatal.h"

namespace qv7::script {
namespace {

// ObjIds are u32.
constexpr std::size_t kMaxObjects = 0xFFFFFFFFu;

}  // namespace

void ObjectTable::bad_object(ObjId id) const {
  core::fatal(fmt::format("object index {} outside the object table of {}", id.index,
                          object_list.size()));
}

void ScriptObject::set_values(ObjectValues form) {
  values = std::move(form);
  const std::vector<Value>* list = live_values();
  // Capacity is charged, not size: a list of 5 values with room for 8 counts as 8 Values. A form
  // without a list settles at 0.
  values_charge.settle(list ? static_cast<std::int64_t>(list->capacity() * sizeof(Value)) : 0);
}

ObjId ObjectTable::push(ScriptObject object) {
  if (object_list.size() >= kMaxObjects) core::fatal("object table full");
  const ObjId id{static_cast<std::uint32_t>(object_list.size())};
  object_list.push_back(std::move(object));
  return id;
}

ObjId object_for_key(ObjectTable& table, const PackageKey& key, Name name) {
  if (auto it = table.objects_by_key.find(key); it != table.objects_by_key.end()) {
    return it->second;
  }
  ScriptObject object;
  object.export_key = key;
  object.name = name;
  const ObjId id = table.push(std::move(object));
  table.objects_by_key.emplace(key, id);
  return id;
}

ObjId push_prepared_object(ObjectTable& table, Name name, EntryIndex class_entry,
                           std::vector<Value> values) {
  ScriptObject object;
  object.set_values(std::move(values));
  object.class_entry = class_entry;
  object.name = name;
  return table.push(std::move(object));
}

std::optional<EntryIndex> class_of_object(const ObjectTable& table, ObjId id) {
  const ScriptObject& object = table.at(id);
  if (object.class_entry) return object.class_entry;
  return object.class_entry_payload();
}

}  // namespace qv7::script
