#pragma once
// The geometric sweep tests: a vertical cylinder given by an extent (radius
// x, radius y, half height; all zero for a line) swept from S to E against
// one piece of collision geometry. Each returns a TraceHit: the fraction of
// the sweep at which the mover stops, where its centre is then and the
// surface normal facing it. Most tests stop the mover 1/32 unit short of
// the contact.

#include <span>

#include "world/collision/collision_world.h"

namespace qv7::world {

// How far short of a contact a sweep stops, in world units.
inline constexpr float kCollisionSkin = 1.0f / 32.0f;

// The skin as a fraction of the sweep S -> E (never more than 1).
float sweep_pull_back(Vec3 start, Vec3 end);

// The vector scaled to unit length; zero when its length gives no finite
// positive inverse.
Vec3 normalize_or_zero(Vec3 v);

inline bool is_zero_extent(Vec3 extent) { return extent.x == 0 && extent.y == 0 && extent.z == 0; }

// Against one triangle; the hit takes the primitive's kind and owner.
TraceHit triangle_cylinder_sweep(const CollisionPrimitive& primitive, Vec3 start, Vec3 end, Vec3 extent);

// Through a BSP model from `node`, over the part (t0, t1) of the sweep
// between p0 and p1 of the whole sweep start -> end. `normal` is reported
// for a sweep that starts in solid space. Updates `best` where it finds a
// strictly earlier stop (kind level; the actor field is left alone). Child
// links at or past the node count are leaves; one call enters at most as
// many nodes as the model has, whatever its links.
void bsp_cylinder_trace(const assets::BspModel& model, std::int32_t node, float t0, float t1, Vec3 p0, Vec3 p1,
                        Vec3 start, Vec3 end, Vec3 extent, Vec3 normal, TraceHit& best);

// The whole sweep through a model from its root, with the best starting
// empty.
TraceHit bsp_sweep(const assets::BspModel& model, Vec3 start, Vec3 end, Vec3 extent);

// Whether the point lies in the solid part of the node list.
bool bsp_point_inside(std::span<const assets::BspNode> nodes, Vec3 point);

// Against a mover's model, in its local frame; the hit is the owner's.
TraceHit trace_mesh_model(const MeshCollisionModel& model, Vec3 start, Vec3 end, Vec3 extent);

// A hit found in the model's local frame, in world terms.
TraceHit mesh_hit_to_world(const MeshCollisionModel& model, Vec3 start, Vec3 end, const TraceHit& local_hit);

// Against an actor's cylinder or oriented box; the hit is the shape's actor.
TraceHit shape_sweep(const ActorShape& shape, Vec3 start, Vec3 end, Vec3 extent);

// Against an actor's vertical cylinder, with extent x alone as the mover's
// radius and no pull-back; a hit has kind level (the caller fills kind and
// actor).
TraceHit actor_cylinder_sweep(Vec3 centre, float radius, float half_height, Vec3 start, Vec3 end, Vec3 extent);

}  // namespace qv7::world
