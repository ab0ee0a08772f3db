#pragma once
// The property slots of the collision properties every movement step reads,
// held for each tick in World::collision_name_ids. Every actor
// class keeps the slots of class "Actor", so one set serves all actors.

#include <cstdint>
#include <optional>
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

// The Actor slots the shape rebuild reads beyond that set.
struct ShapeSlotIds {
  PropertySlot collide_type;  // CollideType
  PropertySlot width;         // CollisionWidth
  PropertySlot rotation;      // Rotation
};

// Both sets, resolved on first use and kept for the World's life, as every
// Actor slot lookup is (misses included): the passes that need them every
// tick look nothing up by name.
struct ResolvedActorSlots {
  std::optional<CollisionNameIds> collision;
  std::optional<ShapeSlotIds> shape;
};

// The set, one Actor slot lookup per property in the order above the first
// time, the same answers from the World afterwards. Needs an attached World.
CollisionNameIds collision_name_ids(script::Vm& vm);

// The shape rebuild's slots, the same way.
ShapeSlotIds shape_slot_ids(script::Vm& vm);

// One Int value per integer, in order (the members of a rotator struct).
std::vector<script::Value> ints_to_values(std::span<const std::int32_t> ints);

}  // namespace qv7::world
