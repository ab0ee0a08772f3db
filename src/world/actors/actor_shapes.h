#pragma once
// The colliding actors' simple solids in the collision world: a vertical
// cylinder from the collision radius and height, or an oriented box where
// the script sets CollideType 1. Rebuilt once per tick, so every trace of
// the tick sees the actors where the rebuild found them.

#include "core/vec3.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// CollideType that selects the oriented box.
inline constexpr std::uint8_t kCollideTypeBox = 1;
// A HopletDigableObject's cylinder is never wider than this.
inline constexpr float kDigableRadiusCap = 30.0f;

// Replaces the attached World's CollisionWorld::actor_shapes with one shape
// per live actor that collides, blocks actors or players, carries no static
// mesh and has a positive radius and a numeric, positive height.
void rebuild_actor_shapes(script::Vm& vm);

// The facing direction of a rotator value (pitch and yaw; the roll does not
// turn the facing): (1, 0, 0) for anything but a struct.
core::Vec3 rotator_value_direction(const script::Value& rotation);

}  // namespace qv7::world
