/*
 * Looks up groups of Actor property slots by name and keeps each group in the World, so that later
 * calls copy the kept set. Both lookups go through resolved_slots, which is told which World
 * member to fill and how to resolve it.
 */
#include "world/actors/collision_name_ids.h"

#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {

namespace {

// The set kept in `field` of the World's resolved slots, resolved by
// `resolve` the first time (every time while the World answers afresh).
template <class Set, class Resolve>
Set resolved_slots(script::Vm& vm, std::optional<Set> ResolvedActorSlots::*field, Resolve resolve) {
  const World& world = world_of(vm);
  // While fresh_answers is set the kept set is passed over, yet the new one is still stored below,
  // so the latest lookup is what calls get once the flag is off.
  if (const std::optional<Set>& kept = world.resolved_actor_slots.*field; kept && !world.fresh_answers) {
    return *kept;
  }
  const Set ids = resolve();
  world_of(vm).resolved_actor_slots.*field = ids;
  return ids;
}

}  // namespace

CollisionNameIds collision_name_ids(script::Vm& vm) {
  return resolved_slots(vm, &ResolvedActorSlots::collision, [&vm] {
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
    return ids;
  });
}

ShapeSlotIds shape_slot_ids(script::Vm& vm) {
  return resolved_slots(vm, &ResolvedActorSlots::shape, [&vm] {
    // The values land by position as collide_type, width and rotation. All three share one type,
    // so swapping two of them here or in the struct would still compile and read the wrong
    // property.
    return ShapeSlotIds{actor_property_slot(vm, "CollideType"),
                        actor_property_slot(vm, "CollisionWidth"),
                        actor_property_slot(vm, "Rotation")};
  });
}

std::vector<script::Value> ints_to_values(std::span<const std::int32_t> ints) {
  std::vector<script::Value> values;
  values.reserve(ints.size());
  for (const std::int32_t i : ints) values.push_back(script::Value::of_int(i));
  return values;
}

}  // namespace qv7::world
