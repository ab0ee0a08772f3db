/*
 * Holds the checks that natives run before touching the world or an object named by a script
 * value.
 */
#include "world/natives/native_support.h"

#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/lib/world_access.h"

namespace qv7::world {

script::SResult<void> require_world(script::Vm& vm) {
  QV7_TRY(World * world, checked_world(vm));
  (void)world;
  return {};
}

// The id must already be known to exist, since the table is read without a check here.
bool is_package_object(const script::Vm& vm, script::ObjId id) {
  return vm.db.objects.at(id).export_key.has_value();
}

// Only the index is compared, so an object marked destroyed still counts as existing.
bool object_exists(const script::Vm& vm, script::ObjId id) {
  return id.index < vm.db.objects.size();
}

std::optional<script::ObjId> existing_object(const script::Vm& vm,
                                             std::optional<script::ObjId> id) {
  if (id && object_exists(vm, *id)) return id;
  return std::nullopt;
}

std::optional<script::ObjId> property_object(script::Vm& vm, script::ObjId object, script::NameText name) {
  return existing_object(vm, actor_object(vm, object, name));
}

std::string class_name_text(script::Vm& vm, script::ObjId object) {
  // Needs an existing id, as is_package_object does.
  const std::optional<script::EntryIndex> cls = vm.db.objects.at(object).class_entry;
  if (!cls) return {};
  return std::string(vm.db.name_text_or_bad(vm.db.entry(*cls).name));
}

}  // namespace qv7::world
