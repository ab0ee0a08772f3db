#include "world/physics/mover_encroach.h"

#include <optional>

#include "core/numeric.h"
#include "script/vm.h"
#include "world/actors/bases.h"
#include "world/actors/touch_grid.h"
#include "world/collision/actor_readings.h"
#include "world/collision/sweep_tests.h"
#include "world/lib/class_query.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/movement_primitives.h"

namespace qv7::world {

using script::Vm;

namespace {

// The overlap test traces each candidate's cylinder down onto itself from
// this far above: a start inside the model answers at time 0.
constexpr float kEncroachProbeLift = 0.1f;

bool never_encroached(Vm& vm, ObjId mover, ObjId u, std::optional<script::EntryIndex> static_mesh_class) {
  if (u == mover || vm.db.objects.at(u).destroyed) return true;
  const World& world = world_of(vm);
  if (world.level_info == u) return true;
  if (!actor_truth(vm, u, "bCollideActors") || !actor_truth(vm, u, "bBlockActors")) return true;
  // Riders are carried, not pushed, and the mover's own base carries it.
  if (base_change_check(vm, u, mover) || base_change_check(vm, mover, u)) return true;
  if (owned_mesh_model(world.collision, u) != nullptr) return true;
  return static_mesh_class && object_is_a(vm, u, static_mesh_class);
}

}  // namespace

std::vector<ObjId> collect_overlapping_spheres(std::span<const ActorShape> shapes, Vec3 point, float radius) {
  std::vector<ObjId> found;
  for (const ActorShape& shape : shapes) {
    const Vec3 half{shape.half_extent[0], shape.half_extent[1], shape.half_extent[2]};
    if (core::vec_length(shape.location - point) <= core::vec_length(half) + radius) found.push_back(shape.actor);
  }
  return found;
}

std::vector<ObjId> mover_encroach(Vm& vm, ObjId mover) {
  std::vector<ObjId> encroached;
  const CollisionWorld& collision = world_of(vm).collision;
  const MeshCollisionModel* model = owned_mesh_model(collision, mover);
  if (model == nullptr) return encroached;
  const Vec3 at = actor_vector(vm, mover, "Location");
  const std::vector<ObjId> candidates = collect_overlapping_spheres(collision.actor_shapes, at, model->radius);
  const std::optional<script::EntryIndex> static_mesh_class = vm.db.find_class_by_name("StaticMeshActor");
  // Only property reads follow (no script runs), so the model stays put.
  for (const ObjId u : candidates) {
    if (never_encroached(vm, mover, u, static_mesh_class)) continue;
    const Vec3 location = actor_vector(vm, u, "Location");
    const TraceHit hit =
        trace_mesh_model(*model, location + Vec3{0, 0, kEncroachProbeLift}, location, collision_size(vm, u));
    if (hit.hit() && hit.time <= 0) encroached.push_back(u);
  }
  return encroached;
}

}  // namespace qv7::world
