#pragma once
// Whether an axis-aligned box placed at a point meets any triangle of the
// collision world. Only triangles count: not the level BSP, BSP models,
// mover models or shapes.

#include <optional>

#include "world/collision/collision_world.h"

namespace qv7::world {

// `half_size` holds the box's half sizes; the triangles of `ignore` and of
// disabled owners never overlap. Touching counts as overlapping.
bool collision_overlap_query(const CollisionWorld& world, Vec3 centre, Vec3 half_size, std::optional<ObjId> ignore);

}  // namespace qv7::world
