// Sweeps against a mover's collision model, in the model's local frame.

#include <algorithm>
#include <cmath>

#include "world/collision/collision_switches.h"
#include "world/collision/sweep_tests.h"

namespace qv7::world {
namespace {

// Slack added to the sphere and box rejections.
constexpr float kMeshRejectSlack = 1.0f;

// The point multiplies the matrix from the left as a row, so rows 0 to 2 are axes and row 3 is the
// offset.
Vec3 world_to_local_point(const core::Mat4& m, Vec3 p) {
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

// Grows the sweep's box by `widen` on each side and looks for an axis on which the two boxes are
// apart. Touching is not a miss: a sweep reaching x = 10 with widen 3 against a box starting at x
// = 13 is kept.
bool mesh_box_missed(const MeshCollisionModel& model, Vec3 start, Vec3 end, float widen) {
  const float lo[3] = {std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z)};
  const float hi[3] = {std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z)};
  const float box_lo[3] = {model.bounds_min.x, model.bounds_min.y, model.bounds_min.z};
  const float box_hi[3] = {model.bounds_max.x, model.bounds_max.y, model.bounds_max.z};
  for (int i = 0; i < 3; ++i) {
    if (lo[i] - widen > box_hi[i] || box_lo[i] > hi[i] + widen) return true;
  }
  return false;
}

}  // namespace

TraceHit trace_mesh_model(const MeshCollisionModel& model, Vec3 start, Vec3 end, Vec3 extent) {
  const float extent_length = core::vec_length(extent);
  // The radius is measured from the local origin, which lies at `centre` in the world, and no
  // point of the sweep is farther from the start than its length.
  if (core::vec_length(model.centre - start) >
      core::vec_length(end - start) + model.radius + extent_length + kMeshRejectSlack) {
    return {};
  }
  if (mesh_box_missed(model, start, end, extent_length + kMeshRejectSlack)) return {};

  const Vec3 local_start = world_to_local_point(model.world_to_local, start);
  const Vec3 local_end = world_to_local_point(model.world_to_local, end);
  const CollisionSwitches& switches = collision_switches();
  const bool line = is_zero_extent(extent);
  // Once the BSP is chosen its answer is final: a miss there does not fall back to the triangles.
  if (model.bsp && !switches.no_models && !switches.no_mover_models &&
      (line ? model.bsp_for_line : model.bsp_for_extent)) {
    const TraceHit local = bsp_sweep(*model.bsp, local_start, local_end, extent);
    return local.hit() ? mesh_hit_to_world(model, start, end, local) : TraceHit{};
  }
  TraceHit best;
  for (const CollisionPrimitive& p : model.primitives) {
    const TraceHit hit = triangle_cylinder_sweep(p, local_start, local_end, extent);
    // The strict comparison keeps the earlier primitive in the list when two hits have equal
    // times.
    if (hit.hit() && (!best.hit() || hit.time < best.time)) best = hit;
  }
  return best.hit() ? mesh_hit_to_world(model, start, end, best) : TraceHit{};
}

TraceHit mesh_hit_to_world(const MeshCollisionModel& model, Vec3 start, Vec3 end, const TraceHit& local_hit) {
  const auto& r = model.local_to_world;
  const Vec3 n = local_hit.normal;
  // Only the axis rows apply, since a normal has no position. The hit time carries over unchanged
  // because an affine map keeps fractions along a segment, so the location is taken from the world
  // sweep.
  const Vec3 rotated{n.x * r[0][0] + n.y * r[1][0] + n.z * r[2][0], n.x * r[0][1] + n.y * r[1][1] + n.z * r[2][1],
                     n.x * r[0][2] + n.y * r[1][2] + n.z * r[2][2]};
  return {kHitActor, model.owner, local_hit.time, start + (end - start) * local_hit.time, normalize_or_zero(rotated)};
}

}  // namespace qv7::world
