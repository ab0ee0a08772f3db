#include "world/physics/movement_primitives.h"

#include <cmath>
#include <initializer_list>

#include "core/env.h"
#include "script/value.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/actors/pawn_queries.h"
#include "world/collision/actor_readings.h"
#include "world/collision/collision_overlap.h"
#include "world/collision/collision_trace.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/actor_sweep.h"
#include "world/physics/actor_trace.h"

namespace qv7::world {

using script::Value;
using script::Vm;

namespace {

// A diagnostic switch, read once (core/env.h).
constinit core::CachedSwitch no_overlap_tri_switch{"QV7_NO_OVERLAP_TRI"};

// A slide shorter than this (squared) is not worth another sweep.
constexpr float kMinSlideLengthSq = 0.01f;
// The overlap probe starts this far above the point it asks about.
constexpr float kOverlapProbeLift = 0.1f;
// Step offsets closer than this are taken as equal and not rewritten.
constexpr float kPrePivotTolerance = 1e-4f;
// The ground probe's thin box and how far above the point each try starts.
constexpr float kGroundProbeRadius = 2.0f;
constexpr float kGroundProbeLifts[] = {0, 1, 2, 4, 5};

// The slide left of a move that met a surface with `normal` after `time`.
Vec3 slide_along(Vec3 move, float time, Vec3 normal) {
  const Vec3 rest = move * (1.0f - time);
  return rest - normal * core::vec_dot(normal, rest);
}

}  // namespace

Vec3 collision_size(Vm& vm, ObjId actor) {
  const float radius = actor_number(vm, actor, "CollisionRadius");
  return {radius, radius, actor_number(vm, actor, "CollisionHeight")};
}

void set_actor_location(Vm& vm, ObjId actor, Vec3 location) {
  set_property(vm, actor, "Location", script::vector_value(location));
}

TraceHit move_smooth(Vm& vm, ObjId actor, Vec3& delta) {
  const TraceHit first = sweep_actor(vm, actor, delta);
  if (!first.hit()) return first;
  Vec3 slide = slide_along(delta, first.time, first.normal);
  delta = slide;
  if (core::vec_dot(slide, slide) < kMinSlideLengthSq) return first;

  const TraceHit second = sweep_actor(vm, actor, slide);
  if (!second.hit()) return first;
  slide = slide_along(slide, second.time, second.normal);
  delta = slide;
  if (core::vec_dot(slide, slide) >= kMinSlideLengthSq) (void)sweep_actor(vm, actor, slide);
  return first;
}

bool overlap_test(const CollisionWorld& world, Vec3 location, Vec3 extent) {
  const TraceHit probe =
      collision_trace(world, location + Vec3{0, 0, kOverlapProbeLift}, location, extent, std::nullopt, false);
  if (probe.hit() && probe.time <= 0) return true;
  if (no_overlap_tri_switch.present()) return false;
  return collision_overlap_query(world, location, extent, std::nullopt);
}

Vec3 ground_probe(Vm& vm, ObjId actor, const TraceHit& hit, Vec3 point, float depth) {
  if (hit.normal.z >= kWalkableNormalZ) return hit.normal;
  const Vec3 thin{kGroundProbeRadius, kGroundProbeRadius, actor_number(vm, actor, "CollisionHeight")};
  const TraceOptions options = column_options(special_pawn_class(vm, actor));
  CollisionWorld& collision = world_of(vm).collision;
  for (const float lift : kGroundProbeLifts) {
    const TraceHit probe =
        trace_for_actor(collision, options, actor, point + Vec3{0, 0, lift}, point - Vec3{0, 0, depth}, thin);
    if (probe.hit() && probe.normal.z >= kWalkableNormalZ) return probe.normal;
  }
  return hit.normal;
}

void set_saved_prepivot_z(Vm& vm, ObjId pawn, float z) {
  const Vec3 old = script::arg_vector(property_ref(vm, pawn, "SavedPrePivot"));
  // Written unless plainly equal: a NaN offset must be replaceable, or
  // clearing it would never take.
  if (std::fabs(old.z - z) <= kPrePivotTolerance) return;
  set_property(vm, pawn, "SavedPrePivot", Value::vector(old.x, old.y, z));
}

void clear_step_offset(Vm& vm, ObjId actor) {
  if (!object_is_a(vm, actor, "Pawn")) return;
  const Value& pivot = property_ref(vm, actor, "SavedPrePivot");
  if (!pivot.is(script::ValueTag::Struct)) return;
  if (pivot.member_count() <= 2) return;
  const Value z = pivot.member(2);
  const bool numeric =
      z.is(script::ValueTag::Byte) || z.is(script::ValueTag::Int) || z.is(script::ValueTag::Float);
  if (!numeric || script::arg_float(z) == 0.0f) return;
  set_saved_prepivot_z(vm, actor, 0.0f);
}

}  // namespace qv7::world
