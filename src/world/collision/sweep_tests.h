#pragma once
// The geometric sweep tests: a vertical cylinder given by an extent (radius
// x, radius y, half height; all zero for a line) swept from S to E against
// one piece of collision geometry. Each returns a TraceHit: the fraction of
// the sweep at which the mover stops, where its centre is then and the
// surface normal facing it. Most tests stop the mover 1/32 unit short of
// the contact.

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "assets/bsp_model.h"
#include "world/collision/collision_world.h"

namespace qv7::world {

// How far short of a contact a sweep stops, in world units.
inline constexpr float kCollisionSkin = 1.0f / 32.0f;

// The skin as a fraction of the sweep S -> E (never more than 1).
float sweep_pull_back(Vec3 start, Vec3 end);

// The vector scaled to unit length; zero when its length gives no finite
// positive inverse.
Vec3 normalize_or_zero(Vec3 v);

// v clamped to [0, 1]; NaN stays NaN.
inline float clamp_to_unit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

inline bool is_zero_extent(Vec3 extent) { return extent.x == 0 && extent.y == 0 && extent.z == 0; }

// How far a plane is widened for a cylinder is vertical + sqrt(h2) * radius,
// with h2 the squared horizontal part of the plane's normal. When h2 <= 1
// and radius >= 0 the square root is at most 1, and rounding is monotonic,
// so vertical + radius bounds the float result from above: a distance at or
// past the bound is at or past the widened plane too, and one below minus
// the bound is below minus the widening. Nothing when the bound does not
// hold or the widening could be negative (a normal longer than 1, a negative
// or NaN extent).
inline std::optional<float> widened_offset_bound(float vertical, float horizontal_squared, float radius) {
  if (!(horizontal_squared <= 1.0f && radius >= 0.0f && vertical >= 0.0f)) return std::nullopt;
  return vertical + radius;
}

// Against one triangle; the hit takes the primitive's kind and owner.
TraceHit triangle_cylinder_sweep(const CollisionPrimitive& primitive, Vec3 start, Vec3 end, Vec3 extent);

// The first step of the triangle sweep: the face turned toward the start,
// and the start's and end's distances from its plane. A sweep whose end is
// not nearer than its start (de >= ds) never hits the triangle, so callers
// with many triangles can drop it before anything else.
struct TriangleApproach {
  Vec3 normal;  // the face toward the start
  float ds = 0;
  float de = 0;
  bool approaching() const { return de < ds; }
};
inline TriangleApproach triangle_approach(const CollisionPrimitive& primitive, Vec3 start, Vec3 end) {
  // The side the start is on decides which face is hit.
  TriangleApproach a{primitive.normal, core::vec_dot(start - primitive.p0, primitive.normal), 0};
  if (a.ds < 0.0f) {
    a.normal = -a.normal;
    a.ds = -a.ds;
  }
  a.de = core::vec_dot(end - primitive.p0, a.normal);
  return a;
}
// Whether an approaching sweep surely ends beyond the triangle's widened
// plane, which the full sweep would find too: a quick exit before it.
inline bool triangle_surely_out_of_reach(const TriangleApproach& approach, Vec3 extent) {
  const Vec3 n = approach.normal;
  const auto bound =
      widened_offset_bound(std::fabs(n.z) * extent.z, n.x * n.x + n.y * n.y, std::max(extent.x, extent.y));
  return bound && approach.de >= *bound;
}

// The rest of the sweep, after triangle_approach.
TraceHit triangle_cylinder_sweep(const CollisionPrimitive& primitive, const TriangleApproach& approach, Vec3 start,
                                 Vec3 end, Vec3 extent);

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
