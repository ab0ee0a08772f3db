#pragma once
// The property slots of the collision properties every movement step reads,
// resolved once per tick and held in World::collision_name_ids.

namespace qv7::world {

// Filled with the actor collision routines; empty until they land.
struct CollisionNameIds {};

}  // namespace qv7::world
