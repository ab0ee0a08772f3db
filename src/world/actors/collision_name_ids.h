#pragma once
// The property slots of the collision properties every movement step reads,
// resolved once per tick and held in World::collision_name_ids. Every actor
// class keeps the slots of class "Actor", so one set serves all actors.

#include <cstdint>
#include <span>
#include <vector>

#include "script/value.h"
#include "world/lib/property_slot.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

struct CollisionNameIds {
  PropertySlot collide_actors;    // bCollideActors
  PropertySlot block_actors;      // bBlockActors
  PropertySlot block_players;     // bBlockPlayers
  PropertySlot static_mesh;       // StaticMesh
  PropertySlot collision_radius;  // CollisionRadius
  PropertySlot collision_height;  // CollisionHeight
  PropertySlot location;          // Location
  PropertySlot physics;           // Physics
  PropertySlot is_static;         // bStatic
  PropertySlot owner;             // Owner
  bool operator==(const CollisionNameIds&) const = default;
};

// A fresh set, one Actor slot lookup per property in the order above. Needs
// an attached World (the lookups are memoised there).
CollisionNameIds collision_name_ids(script::Vm& vm);

// One Int value per integer, in order (the members of a rotator struct).
std::vector<script::Value> ints_to_values(std::span<const std::int32_t> ints);

}  // namespace qv7::world
