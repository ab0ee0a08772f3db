// Sweeps against the per-tick actor shapes: oriented boxes and vertical
// cylinders.

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/collision/sweep_tests.h"

namespace qv7::world {
namespace {

// Below this much motion along a box axis the sweep is parallel to its slab.
constexpr float kBoxMinMotion = 1e-9f;
// Below these the sweep counts as not moving vertically / horizontally.
constexpr float kShapeCylinderMinMotionZ = 1e-6f;
// Compared with the squared horizontal length, so the limit is about 3.2e-5 units of motion.
constexpr float kShapeCylinderMinMotionXY = 1e-9f;

float box_normal_sign(float d) { return d < 0.0f ? 1.0f : -1.0f; }

// Clips the sweep against three slabs in the box's frame: the latest entry gives the time and the
// face, the earliest exit ends the overlap. With the x axis aligned, half extent 10, mover extent
// 2 and a move from -20 to 0, h is 12, entry is at 0.4 and exit at 1.6, which is capped to 1.
TraceHit oriented_box_sweep(const ActorShape& shape, Vec3 start, Vec3 end, Vec3 extent) {
  float s[3], e[3], h[3];
  float t_enter = std::numeric_limits<float>::lowest();
  float t_exit = 1;
  float local[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const Vec3 a = shape.axes[static_cast<std::size_t>(i)];
    s[i] = core::vec_dot(start - shape.location, a);
    e[i] = core::vec_dot(end - shape.location, a);
    const float d = e[i] - s[i];
    // Projects the mover's extent onto the box axis as if it were an axis-aligned box, so a tilted
    // axis collects a share of all three sizes.
    h[i] = shape.half_extent[static_cast<std::size_t>(i)] + std::fabs(a.x) * extent.x + std::fabs(a.y) * extent.y +
           std::fabs(a.z) * extent.z;
    if (std::fabs(d) < kBoxMinMotion) {
      // Without motion along this axis the sweep stays outside the slab for good; lying exactly on
      // the face counts as outside.
      if (h[i] <= std::fabs(s[i])) return {};
      continue;
    }
    const float ta = (h[i] - s[i]) / d;
    const float tb = (-h[i] - s[i]) / d;
    const float near = std::min(ta, tb);
    const float far = std::max(ta, tb);
    if (near > t_enter) {
      t_enter = near;
      local[0] = local[1] = local[2] = 0;
      local[i] = box_normal_sign(d);
    }
    t_exit = std::min(t_exit, far);
  }

  auto world_normal = [&] {
    return normalize_or_zero(shape.axes[0] * local[0] + shape.axes[1] * local[1] + shape.axes[2] * local[2]);
  };
  if (t_enter < 0.0f) {
    // Inside on every axis at the start: blocked only when going deeper, on
    // the axis of least penetration (a later axis wins only when strictly
    // shallower).
    float depth_start[3], depth_end[3];
    for (int i = 0; i < 3; ++i) {
      depth_start[i] = h[i] - std::fabs(s[i]);
      depth_end[i] = h[i] - std::fabs(e[i]);
    }
    const float min_start = std::min({depth_start[0], depth_start[1], depth_start[2]});
    const float min_end = std::min({depth_end[0], depth_end[1], depth_end[2]});
    // Smallest depths are compared: if one axis goes from depth 1 to 7 while the others stay
    // deeper, the sweep is blocked, and the reverse move is free. A sweep that has already passed
    // the box also gets here with a negative entry time, and is dropped because its starting depth
    // is not positive.
    if (!(min_start > 0.0f && min_start < min_end)) return {};
    int axis = depth_start[1] < depth_start[0] ? 1 : 0;
    if (depth_start[2] < depth_start[axis]) axis = 2;
    local[0] = local[1] = local[2] = 0;
    local[axis] = s[axis] >= 0.0f ? 1.0f : -1.0f;
    return {kHitActor, shape.actor, 0.0f, start, world_normal()};
  }
  if (t_enter > 1.0f || t_exit < t_enter) return {};
  if (local[0] == 0.0f && local[1] == 0.0f && local[2] == 0.0f) return {};
  const float time = std::max(t_enter - sweep_pull_back(start, end), 0.0f);
  return {kHitActor, shape.actor, time, start + (end - start) * time, world_normal()};
}

// Intersects the time spent between the widened caps with the time spent inside the widened
// circle; whichever begins later supplies the normal.
TraceHit vertical_cylinder_sweep(const ActorShape& shape, Vec3 start, Vec3 end, Vec3 extent) {
  const Vec3 m = shape.location;
  const float half_height = shape.half_extent[2] + extent.z;
  const float z0 = start.z - m.z;
  const float dz = end.z - start.z;
  float t_in = 0;
  float t_out = 1;
  float vertical = 0;
  if (std::fabs(dz) < kShapeCylinderMinMotionZ) {
    if (z0 <= -half_height || z0 >= half_height) return {};
  } else {
    const float ta = (half_height - z0) / dz;
    const float tb = (-half_height - z0) / dz;
    t_in = std::max(std::min(ta, tb), 0.0f);
    t_out = std::min(std::max(ta, tb), 1.0f);
    // A cap normal is recorded only for a sweep that starts above or below the caps and moves
    // toward them.
    if (std::min(ta, tb) > 0.0f) vertical = dz < 0.0f ? 1.0f : -1.0f;
  }

  const float reach = std::max(extent.x, extent.y) + std::max(shape.half_extent[0], shape.half_extent[1]);
  const float dx = start.x - m.x;
  const float dy = start.y - m.y;
  const float k = dx * dx + dy * dy - reach * reach;
  const float mx = end.x - start.x;
  const float my = end.y - start.y;
  const float a = mx * mx + my * my;
  Vec3 normal;
  // With no horizontal motion the side cannot be hit, so the start must already be within the
  // circle and a cap must be met.
  if (a < kShapeCylinderMinMotionXY) {
    if (!(k < 0.0f && t_out >= t_in && vertical != 0.0f)) return {};
    normal = {0, 0, vertical};
  } else {
    const float b = mx * dx + my * dy;
    const float disc = b * b - a * k;
    // Solves a*t*t + 2*b*t + k = 0. Moving from x = -20 to 0 with reach 10 gives a = 400, b =
    // -400, k = 300, disc = 40000 and t = 0.5, which is x = -10. A negative disc makes this NaN;
    // the comparison below is then false and the disc test rejects the sweep.
    const float t_circle = (-b - std::sqrt(disc)) / a;
    if (t_in < t_circle) {
      t_in = t_circle;
      normal = normalize_or_zero({dx + mx * t_in, dy + my * t_in, 0});
    } else {
      normal = {0, 0, vertical};
    }
    if (!(disc > 0.0f && t_in <= std::min(t_out, (std::sqrt(disc) - b) / a))) return {};
    // The normal is zero when the sweep starts inside both the circle and the caps, so a mover
    // that begins inside is not held there.
    if (normal == Vec3{}) return {};
  }
  if (!(t_in <= 1.0f)) return {};
  const float time = std::max(t_in - sweep_pull_back(start, end), 0.0f);
  return {kHitActor, shape.actor, time, start + (end - start) * time, normal};
}

}  // namespace

TraceHit shape_sweep(const ActorShape& shape, Vec3 start, Vec3 end, Vec3 extent) {
  return shape.kind == kShapeBox ? oriented_box_sweep(shape, start, end, extent)
                                 : vertical_cylinder_sweep(shape, start, end, extent);
}

}  // namespace qv7::world
