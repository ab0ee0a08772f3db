/*
 * Takes a snapshot of which map-package actors are static right now and returns it as a test on
 * export indexes.
 */
#include "view/static_mesh_filter.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/text.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "view/static_inputs.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::view {

render::ActorFilter static_mesh_actor_filter(script::Vm& vm, std::string_view map_name) {
  const std::string lowered_map = core::ascii_lower(map_name);
  auto members = std::make_shared<std::unordered_set<uint64_t>>();
  const std::vector<script::ObjId> actors = world::world_of(vm).actors;
  for (const script::ObjId actor : actors) {
    if (!object_from_map(vm, actor, lowered_map)) continue;
    if (!script::arg_bool(world::property_ref(vm, actor, "bStatic"))) continue;
    // An object without a package record never passes object_from_map, so export_key is set here.
    members->insert(vm.db.objects.at(actor).export_key->export_index);
  }
  // The lambda shares ownership of the set, which therefore outlives this call.
  return [members](size_t export_index) { return members->contains(export_index); };
}

}  // namespace qv7::view
