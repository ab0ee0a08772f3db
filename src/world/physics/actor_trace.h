#pragma once
// The trace an actor's own movement makes: it ignores the actor, meets the
// actor shapes, and runs under the option bytes of that actor's move, which
// are cleared again afterwards.

#include "world/collision/collision_world.h"

namespace qv7::world {

TraceHit trace_for_actor(CollisionWorld& world, TraceOptions options, ObjId actor, Vec3 start, Vec3 end,
                         Vec3 extent);

// Options that only select which blocking flag of the others counts.
inline TraceOptions column_options(bool column) { return {.column = static_cast<std::uint8_t>(column ? 1 : 0)}; }

// Each component of `extent` less `amount`, but never under half a unit.
Vec3 shrink_extent(Vec3 extent, float amount);

}  // namespace qv7::world
