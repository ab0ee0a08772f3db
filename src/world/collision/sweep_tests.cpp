// The shared sweep helpers, the triangle sweep and the actor cylinder sweep.

#include "world/collision/sweep_tests.h"

#include <algorithm>
#include <cmath>

namespace qv7::world {
namespace {

// A sweep may start this far inside a triangle's widened plane and still
// be stopped by it.
constexpr float kTriangleStartTolerance = 1.0f;
// At or below this squared length an edge counts as a point.
constexpr float kMinEdgeLengthSquared = 1e-12f;

// Parallel thresholds of the actor cylinder.
constexpr float kActorCylinderMinMotionZ = 1e-9f;
constexpr float kActorCylinderMinMotionXY = 1e-8f;
// A start within this much (squared units) of the cylinder's side touches it.
constexpr float kActorCylinderTouch = 1.0f;
// A touching start is blocked only when moving inward faster than this.
constexpr float kActorCylinderInward = -0.1f;

struct TriangleEdge {
  Vec3 a, b, opposite;
};

}  // namespace

float sweep_pull_back(Vec3 start, Vec3 end) {
  return kCollisionSkin / std::max(core::vec_length(end - start), kCollisionSkin);
}

Vec3 normalize_or_zero(Vec3 v) {
  const float inverse = 1.0f / core::vec_length(v);
  if (!(std::isfinite(inverse) && inverse > 0.0f)) return {};
  return v * inverse;
}

TraceHit triangle_cylinder_sweep(const CollisionPrimitive& primitive, Vec3 start, Vec3 end, Vec3 extent) {
  const TriangleApproach approach = triangle_approach(primitive, start, end);
  if (!approach.approaching() || triangle_surely_out_of_reach(approach, extent)) return {};
  return triangle_cylinder_sweep(primitive, approach, start, end, extent);
}

TraceHit triangle_cylinder_sweep(const CollisionPrimitive& primitive, const TriangleApproach& approach, Vec3 start,
                                 Vec3 end, Vec3 extent) {
  const Vec3 p0 = primitive.p0;
  const Vec3 n = approach.normal;
  const float ds = approach.ds;
  const float de = approach.de;
  if (!approach.approaching()) return {};
  const float radius = std::max(extent.x, extent.y);
  const float reach = std::fabs(n.z) * extent.z + std::sqrt(n.x * n.x + n.y * n.y) * radius;
  if (de >= reach || ds < reach - kTriangleStartTolerance) return {};

  const float t = clamp_to_unit((ds - reach - kCollisionSkin) / (ds - de));
  const Vec3 at = start + (end - start) * t;
  const Vec3 q = at - n * core::vec_dot(at - p0, n);

  const TriangleEdge edges[3] = {{primitive.p0, primitive.p1, primitive.p2},
                                 {primitive.p1, primitive.p2, primitive.p0},
                                 {primitive.p2, primitive.p0, primitive.p1}};
  bool inside = true;
  for (const TriangleEdge& e : edges) {
    const Vec3 m = core::vec_cross(e.b - e.a, primitive.normal);
    // Same side as the opposite corner, or on the edge.
    if (!(std::copysign(1.0f, core::vec_dot(e.opposite - e.a, m)) * core::vec_dot(q - e.a, m) >= 0.0f)) {
      inside = false;
      break;
    }
  }
  if (!inside) {
    // Outside the triangle: the mover's radius may still reach an edge.
    bool near_edge = false;
    for (const TriangleEdge& e : edges) {
      const Vec3 ab = e.b - e.a;
      const float length_squared = core::vec_dot(ab, ab);
      const float u =
          length_squared <= kMinEdgeLengthSquared ? 0.0f : clamp_to_unit(core::vec_dot(q - e.a, ab) / length_squared);
      if (core::vec_length(q - (e.a + ab * u)) <= radius) {
        near_edge = true;
        break;
      }
    }
    if (!near_edge) return {};
  }
  return {primitive.kind, primitive.owner, t, at, n};
}

TraceHit actor_cylinder_sweep(Vec3 centre, float radius, float half_height, Vec3 start, Vec3 end, Vec3 extent) {
  const float top = centre.z + half_height + extent.z;
  const float bottom = centre.z - (half_height + extent.z);
  const float dz = end.z - start.z;
  float t_enter = 0;
  float t_exit = 1;
  Vec3 vertical_normal;
  if (std::fabs(dz) > kActorCylinderMinMotionZ) {
    const float t1 = (top - start.z) / dz;
    const float t2 = (bottom - start.z) / dz;
    t_enter = std::min(t1, t2);
    t_exit = std::max(t1, t2);
    if (t_enter > 0.0f) {
      vertical_normal = {0, 0, dz < 0.0f ? 1.0f : -1.0f};
    } else {
      t_enter = 0;
    }
    t_exit = std::min(t_exit, 1.0f);
    if (t_enter >= t_exit) return {};
  } else if (start.z > top || start.z < bottom) {
    return {};
  }

  const float vx = start.x - centre.x;
  const float vy = start.y - centre.y;
  const float reach = radius + extent.x;
  const float k = (vx * vx + vy * vy) - reach * reach;
  const float bx = end.x - start.x;
  const float by = end.y - start.y;

  float time = 0;
  Vec3 normal;
  if (bottom < start.z && start.z < top && k < kActorCylinderTouch) {
    // Starting inside or touching: blocked only when moving inward.
    if (!(bx * vx + by * vy < kActorCylinderInward)) return {};
    normal = normalize_or_zero({vx, vy, 0});
  } else {
    const float qa = bx * bx + by * by;
    const float qb = 2.0f * (bx * vx + by * vy);
    const float disc = qb * qb - 4.0f * qa * k;
    if (disc < 0.0f) return {};
    if (qa < kActorCylinderMinMotionXY) {
      if (k > 0.0f || t_exit <= t_enter) return {};
      time = t_enter;
      normal = vertical_normal;
    } else {
      const float root = std::sqrt(disc);
      const float t_in = (-qb - root) / (2.0f * qa);
      const float t_out = std::min((root - qb) / (2.0f * qa), t_exit);
      if (t_in > t_enter) {
        if (t_in >= t_out) return {};
        time = t_in;
        normal = normalize_or_zero({start.x + bx * t_in - centre.x, start.y + by * t_in - centre.y, 0});
      } else {
        if (t_enter >= t_out) return {};
        time = t_enter;
        normal = vertical_normal;
      }
    }
  }
  return {kHitLevel, ObjId{}, time, start + (end - start) * time, normal};
}

}  // namespace qv7::world
