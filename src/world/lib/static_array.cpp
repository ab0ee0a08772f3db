/*
 * Finds a static array's place in an object's class once, then reads and writes single elements by
 * turning an index into a plain property slot. Both element calls share one bounds check and leave
 * the rest to the access layer.
 */
#include "world/lib/static_array.h"

#include "script/vm.h"
#include "world/lib/property_access.h"

namespace qv7::world {

StaticArraySlot find_static_array(script::Vm& vm, script::ObjId object, script::NameText name) {
  const std::optional<script::EntryIndex> cls = vm.db.objects.at(object).class_entry;
  if (!cls) return {};
  const std::optional<script::Name> interned = vm.db.find_name(name);
  if (!interned) return {};
  const script::PropertyRecord* record = vm.db.entry_property(*cls, *interned);
  if (record == nullptr) return {};
  // Holds plain numbers and no reference into the class database, so the caller can keep it across
  // script calls.
  return {true, record->slot, record->array_dim};
}

namespace {

// The element's slot, or not found when the index lies outside the array.
PropertySlot static_element_slot(const StaticArraySlot& array, std::int64_t index) {
  // With first slot 12 and count 4, index 3 gives slot 15 and index 4 gives not found, which reads
  // as Empty and drops writes.
  if (!array.found || index < 0 || static_cast<std::uint64_t>(index) >= array.count) return {};
  return {true, array.slot + static_cast<std::uint64_t>(index)};
}

}  // namespace

const script::Value& static_array_element(script::Vm& vm, script::ObjId object,
                                          const StaticArraySlot& array, std::int64_t index) {
  return property_slot_ref(vm, object, static_element_slot(array, index));
}

void set_static_array_element(script::Vm& vm, script::ObjId object, const StaticArraySlot& array,
                              std::int64_t index, script::Value value) {
  set_property_slot(vm, object, static_element_slot(array, index), std::move(value));
}

}  // namespace qv7::world
