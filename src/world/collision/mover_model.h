#pragma once
// A mover's collision model: its triangles in the mover's own scaled frame,
// an optional BSP in the same frame, and a placement that the mover physics
// updates whenever the mover moves.

#include <optional>
#include <span>

#include "core/mat4.h"
#include "script/ids.h"
#include "world/collision/actor_readings.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The triangles as primitives of `owner` at the identity placement; a
// degenerate triangle or one with a corner that is not finite is skipped.
// The radius is the farthest kept corner from the local origin.
MeshCollisionModel build_mesh_collision_model(ObjId owner, std::span<const Triangle> triangles);

// Places the model by a placement matrix (rows: the three local axes, then
// the location): its frames and its world box follow.
void transform_mesh_bounds(MeshCollisionModel& model, const core::Mat4& placement);

// Where a point of the model's own frame lies in the world as the model is
// placed now: x*row0 + y*row1 + z*row2 + centre.
core::Vec3 model_point_to_world(const MeshCollisionModel& model, core::Vec3 local);

// The model of one mover, from its static mesh or else its brush, or none.
// With QV7_COLLISION_STATS the mesh's "movermesh" line goes to standard
// error; with QV7_MOVER_MESH naming the end of the mover's name, its mesh
// and render triangles are listed.
std::optional<MeshCollisionModel> build_mover_collision_model(script::Vm& vm, ObjId mover);

}  // namespace qv7::world
