#include "world/actors/collision_name_ids.h"

#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

CollisionNameIds collision_name_ids(script::Vm& vm) {
  const World& world = world_of(vm);
  if (const auto& resolved = world.resolved_actor_slots.collision; resolved && !world.fresh_answers) {
    return *resolved;
  }
  CollisionNameIds ids;
  ids.collide_actors = actor_property_slot(vm, "bCollideActors");
  ids.block_actors = actor_property_slot(vm, "bBlockActors");
  ids.block_players = actor_property_slot(vm, "bBlockPlayers");
  ids.static_mesh = actor_property_slot(vm, "StaticMesh");
  ids.collision_radius = actor_property_slot(vm, "CollisionRadius");
  ids.collision_height = actor_property_slot(vm, "CollisionHeight");
  ids.location = actor_property_slot(vm, "Location");
  ids.physics = actor_property_slot(vm, "Physics");
  ids.is_static = actor_property_slot(vm, "bStatic");
  ids.owner = actor_property_slot(vm, "Owner");
  world_of(vm).resolved_actor_slots.collision = ids;
  return ids;
}

ShapeSlotIds shape_slot_ids(script::Vm& vm) {
  const World& world = world_of(vm);
  if (const auto& resolved = world.resolved_actor_slots.shape; resolved && !world.fresh_answers) {
    return *resolved;
  }
  ShapeSlotIds ids;
  ids.collide_type = actor_property_slot(vm, "CollideType");
  ids.width = actor_property_slot(vm, "CollisionWidth");
  ids.rotation = actor_property_slot(vm, "Rotation");
  world_of(vm).resolved_actor_slots.shape = ids;
  return ids;
}

std::vector<script::Value> ints_to_values(std::span<const std::int32_t> ints) {
  std::vector<script::Value> values;
  values.reserve(ints.size());
  for (const std::int32_t i : ints) values.push_back(script::Value::of_int(i));
  return values;
}

}  // namespace qv7::world
