/*
 * Gives an Emitter actor its own sub-emitter objects in place of the shared ones its array lists.
 * The tick calls it before reading the array, so settings are read from the copies. The new array
 * is built in full and then stored in one step, and the World's emitter_seen set turns later calls
 * into early returns.
 */
#include "world/particles/emitter_spawn.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "script/object_table.h"
#include "script/objects.h"
#include "script/value_debug.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"

namespace qv7::world {
namespace {

// The copy of one template sub-emitter, or none when it cannot be copied
// (not an object, or an object that has no class or no values).
std::optional<script::ObjId> copy_sub_emitter(script::Vm& vm, const script::Value& element,
                                              script::EntryIndex actor_class) {
  // A script can put any id into the array; one outside the table is no object.
  const std::optional<script::ObjId> target = existing_object(vm, script::arg_object(element));
  // Room is asked for only once the element is known to be an object, and before any work is done
  // on it.
  if (!target || !script::room_for_script_object(vm, "Emitter copy")) return std::nullopt;
  script::instantiate_object(vm.db, *target, actor_class);
  const script::ScriptObject& t = vm.db.objects.at(*target);
  const std::vector<script::Value>* values = t.live_values();
  if (!t.class_entry || !values) return std::nullopt;
  std::vector<script::Value> copied;
  copied.reserve(values->size());
  for (const script::Value& v : *values) copied.push_back(clone_value(v));
  // The references t and values lead into the object table, so the name, class and values are
  // copied out before the push adds to that table.
  const script::Name name = t.name;
  const script::EntryIndex cls = *t.class_entry;
  return script::push_prepared_object(vm.db.objects, name, cls, std::move(copied));
}

}  // namespace

void spawn_emitter_instance(script::Vm& vm, script::ObjId actor) {
  if (vm.db.objects.at(actor).export_key) return;
  World& world = world_of(vm);
  if (world.emitter_seen.contains(actor)) return;
  // Held as a Value rather than a reference, because the loop below adds objects while it walks
  // the elements.
  const script::Value emitters = get_property(vm, actor, "Emitters");
  if (!emitters.is(script::ValueTag::Array)) return;
  // Marked only after the array check, so an actor without an array can be retried, but before
  // copying, so failed elements are not tried again.
  world.emitter_seen.insert(actor);
  const script::EntryIndex actor_class = world.actor_class;

  const std::vector<script::Value>& templates = emitters.as_array();
  std::vector<script::Value> own;
  own.reserve(templates.size());
  for (const script::Value& element : templates) {
    if (const std::optional<script::ObjId> copy = copy_sub_emitter(vm, element, actor_class)) {
      own.push_back(script::Value::of_object(*copy));
    } else {
      script::push_script_log_uncapped(
          vm, fmt::format("emitter copy failed for {}", script::debug_text(script::arg_object(element))));
      // Keeping the element preserves the slot numbers, which are part of the key of each particle
      // system.
      own.push_back(clone_value(element));
    }
  }
  // Counted before the move below empties the list.
  const std::size_t count = own.size();
  set_property(vm, actor, "Emitters", script::Value::of_array(std::move(own)));
  script::push_script_log_uncapped(
      vm, fmt::format("emitter spawned: {} with {} emitters", script::object_name(vm.db, actor), count));
}

}  // namespace qv7::world
