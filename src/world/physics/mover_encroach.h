#pragma once
// Which actors a mover's collision model overlaps where the mover stands:
// the blocking, colliding actors that neither ride on it nor carry it, and
// are neither movers nor static meshes themselves. Needs an attached World.

#include <span>
#include <vector>

#include "core/vec3.h"
#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The actor of every shape whose bounding sphere (|half extent| about its
// centre) meets the sphere of `radius` about `point`, in shape order; an
// actor with two shapes is listed twice.
std::vector<ObjId> collect_overlapping_spheres(std::span<const ActorShape> shapes, core::Vec3 point, float radius);

// The actors the mover's model overlaps at its current pose, in the order
// of the collision world's actor shapes; none when it has no model.
std::vector<ObjId> mover_encroach(script::Vm& vm, ObjId mover);

}  // namespace qv7::world
