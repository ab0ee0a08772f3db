/*
 * Answers the overlap query by treating the box as a sweep of no length and walking the triangle
 * grid along it. A visitor drops repeated ids and triangles whose owner does not count, then runs
 * a separating-axis test on the rest; the first overlap ends the walk. The grid narrows candidates
 * in x and y alone, so height is settled by the triangle test.
 */
#include "world/collision/collision_overlap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "world/collision/collision_grid.h"
#include "world/collision/visit_stamps.h"

namespace qv7::world {
namespace {

// Cross products shorter than this (squared) give no usable axis.
constexpr float kMinAxisLengthSquared = 1e-9f;

// The axis need not have unit length, because the corner projections it is compared with scale
// alike. For axis (0, -2, 1) and half sizes (16, 16, 40) the radius is 0 + 32 + 40 = 72.
float box_radius_on(Vec3 axis, Vec3 half_size) {
  return std::fabs(axis.x) * half_size.x + std::fabs(axis.y) * half_size.y + std::fabs(axis.z) * half_size.z;
}

// The separating-axis test of one triangle, with its corners taken relative
// to the box centre; the first separating axis rejects it.
bool box_overlaps_triangle(const CollisionPrimitive& triangle, Vec3 centre, Vec3 half_size) {
  const Vec3 a = triangle.p0 - centre;
  const Vec3 b = triangle.p1 - centre;
  const Vec3 c = triangle.p2 - centre;
  // Separation needs a strict inequality: a box touching a face overlaps it.
  if (std::min({a.z, b.z, c.z}) > half_size.z || std::max({a.z, b.z, c.z}) < -half_size.z) return false;
  if (std::min({a.x, b.x, c.x}) > half_size.x || std::min({a.y, b.y, c.y}) > half_size.y ||
      std::max({a.x, b.x, c.x}) < -half_size.x || std::max({a.y, b.y, c.y}) < -half_size.y) {
    return false;
  }
  const Vec3 n = triangle.normal;
  // One corner is enough here: all three lie in the triangle's plane and project to the same value
  // on its normal, apart from rounding.
  if (std::fabs(core::vec_dot(n, a)) > box_radius_on(n, half_size)) return false;

  const Vec3 edges[3] = {b - a, c - b, a - c};
  const Vec3 box_axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Vec3& edge : edges) {
    for (const Vec3& box_axis : box_axes) {
      const Vec3 axis = core::vec_cross(box_axis, edge);
      // An edge parallel to the box axis gives a cross product near zero, and rounding would then
      // decide the test. Skipping it can only leave a triangle unseparated, never reject one.
      if (core::vec_dot(axis, axis) < kMinAxisLengthSquared) continue;
      const float pa = core::vec_dot(axis, a);
      const float pb = core::vec_dot(axis, b);
      const float pc = core::vec_dot(axis, c);
      const float radius = box_radius_on(axis, half_size);
      if (std::min({pa, pb, pc}) > radius || std::max({pa, pb, pc}) < -radius) return false;
    }
  }
  return true;
}

}  // namespace

bool collision_overlap_query(const CollisionWorld& world, Vec3 centre, Vec3 half_size, std::optional<ObjId> ignore) {
  VisitStamps& stamps = primitive_visit_stamps();
  stamps.begin(world.primitives.size());
  auto overlaps = [&](std::uint32_t id) {
    if (!stamps.first_visit(id)) return false;
    const CollisionPrimitive& p = world.primitives[id];
    if (p.kind == kHitActor && ((ignore && *ignore == p.owner) || world.disabled_owners.contains(p.owner))) {
      return false;
    }
    return box_overlaps_triangle(p, centre, half_size);
  };

  // With start equal to end, the half sizes alone span the cells: centre x 100 and half size 40
  // cover 60 to 140, columns 0 to 2.
  const SweepCells cells(centre.x, centre.y, centre.x, centre.y, half_size.x, half_size.y);
  return visit_entries_along_sweep(world.primitive_grid, cells, overlaps);
}

}  // namespace qv7::world
