/*
 * Derives an actor's placement afresh from its Owner on each call, keeping no state between calls.
 * Location is written before rotation is considered, and a sprite is finished once its location is
 * set. Without an Owner, or with a Base, the actor is left untouched.
 */
#include "world/physics/trailer.h"

#include <cmath>
#include <optional>

#include "core/numeric.h"
#include "script/value_readers.h"
#include "world/actors/actor_shapes.h"
#include "world/collision/actor_readings.h"
#include "world/lib/property_access.h"
#include "world/lib/draw_type.h"
#include "world/lib/rotator_units.h"
#include "world/physics/movement_primitives.h"

namespace qv7::world {

using script::Value;
using script::Vm;

namespace {

// An owner slower than this (squared) counts as resting.
constexpr float kRestingSpeedSq = 1e-4f;
// A resting owner's trailer points straight up.
constexpr std::int32_t kQuarterTurn = 16384;

}  // namespace

Value rotator_from_direction(Vec3 d) {
  const float yaw = std::atan2(d.y, d.x);
  // The horizontal length is never negative, so pitch stays within a quarter turn of level: (1, 0,
  // 1) gives pitch 8192 and yaw 0.
  const float pitch = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
  return Value::rotator(rotator_units(pitch), rotator_units(yaw), 0);
}

void phys_trailer(Vm& vm, ObjId actor) {
  const std::optional<ObjId> owner = script::arg_object(property_ref(vm, actor, "Owner"));
  if (!owner) return;
  // A based trailer follows its base instead.
  if (script::arg_object(property_ref(vm, actor, "Base"))) return;
  Vec3 location = actor_vector(vm, *owner, "Location");
  const bool same_rotation = actor_truth(vm, actor, "bTrailerSameRotation");

  if (script::arg_byte(property_ref(vm, actor, "DrawType")) == kDrawTypeSprite) {
    // The pivot shift takes precedence: bTrailerSameRotation matters to a sprite only when this
    // flag is off.
    if (actor_truth(vm, actor, "bTrailerPrePivot")) {
      location = location + actor_vector(vm, actor, "PrePivot");
    } else if (same_rotation) {
      const Vec3 facing = rotator_value_direction(property_ref(vm, *owner, "Rotation"));
      // Mass acts as a distance here, setting the sprite back against the owner's facing.
      location = location - facing * actor_number(vm, actor, "Mass");
    }
    set_actor_location(vm, actor, location);
    return;
  }

  set_actor_location(vm, actor, location);
  if (actor_truth(vm, actor, "bTrailerAllowRotation")) return;
  if (same_rotation) {
    set_property(vm, actor, "Rotation", clone_value(property_ref(vm, *owner, "Rotation")));
    return;
  }
  const Vec3 velocity = script::arg_vector(property_ref(vm, *owner, "Velocity"));
  // Squares are compared, so the cutoff is a speed of 0.01. An owner moving at (100, 0, 0) yields
  // pitch 0, yaw 32768.
  const Value rotation = core::vec_dot(velocity, velocity) < kRestingSpeedSq
                             ? Value::rotator(kQuarterTurn, 0, 0)
                             : rotator_from_direction(-velocity);
  set_property(vm, actor, "Rotation", rotation);
}

}  // namespace qv7::world
