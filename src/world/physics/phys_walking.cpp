#include "world/physics/phys_walking.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "core/env.h"
#include "core/float_text.h"
#include "core/vec3_text.h"
#include "script/objects.h"
#include "script/value.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/actors/bases.h"
#include "world/collision/actor_readings.h"
#include "world/lib/class_query.h"
#include "world/lib/name_match.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/actor_sweep.h"
#include "world/physics/actor_trace.h"
#include "world/physics/find_floor.h"
#include "world/physics/movement_primitives.h"
#include "world/physics/phys_falling.h"
#include "world/physics/physics_dispatch.h"
#include "world/physics/step_up.h"
#include "world/physics/wall_mount.h"

namespace qv7::world {

using script::Value;
using script::Vm;

namespace {

// Diagnostic switches, read once (core/env.h).
constinit core::CachedSwitch walk_debug_switch{"QV7_WALK_DEBUG"};
constinit core::CachedSwitch walk_floor_debug_switch{"QV7_FLOOR_DEBUG"};

constexpr float kDefaultGroundFriction = 8.0f;
// Below both (squared) a pawn counts as idle.
constexpr float kIdleAccelSq = 1e-6f;
constexpr float kIdleSpeedSq = 1e-4f;
// An idle pawn does its full step when (frame + id) has these bits clear.
constexpr std::uint64_t kIdlePeriodMask = 31;
// A braked velocity whose average is slower than 10 stops.
constexpr float kBrakingStopSpeedSq = 100.0f;
constexpr float kMinAccelRate = 1.0f;
constexpr float kMinGroundSpeed = 1.0f;
constexpr float kMovementSubstep = 0.05f;
constexpr float kMinMoveSq = 1e-8f;
// The pawn rests this far above the floor it finds.
constexpr float kFloorGap = 0.5f;
// A slope met before the pawn moved this far is first tried as a step.
constexpr float kSlopeStepReach = 1.0f;
// A step-up that moved the pawn more (squared, horizontally) got it past.
constexpr float kStepProgressSq = 0.0025f;
// A height change within this of the step height counts as one step.
constexpr float kStepMatch = 1.0f;
constexpr std::string_view kWalkDebugAll = "all";

Value flat_vector(Vec3 v) { return Value::vector(v.x, v.y, 0); }

float ground_friction(Vm& vm, ObjId pawn) {
  const std::optional<ObjId> volume = actor_object(vm, pawn, "PhysicsVolume");
  if (!volume) return kDefaultGroundFriction;
  const float friction = actor_number(vm, *volume, "GroundFriction");
  return friction > 0 ? friction : kDefaultGroundFriction;
}

// The friction integration of a pawn with no acceleration: the velocity w
// decays piece by piece, and the average of the pieces that still point
// the old way is the new velocity.
Vec3 braked_velocity(Vec3 v, float dt, float friction) {
  Vec3 w = v;
  Vec3 avg{};
  float t = dt;
  for (std::uint32_t piece = 0; t > 0 && piece < kMaxBrakingPieces; ++piece) {
    const float s = std::min(t, kBrakingPiece);
    w = w - w * 2.0f * s * friction;
    if (core::vec_dot(v, w) > 0) avg = avg + w * (s / dt);
    t = t - s;
    // Nothing later could add to the average.
    if (w.x == 0 && w.y == 0) break;
  }
  if (core::vec_dot(v, avg) < 0 || core::vec_dot(avg, avg) < kBrakingStopSpeedSq) return {};
  return avg;
}

struct WalkInput {
  Vec3 accel;     // horizontal
  Vec3 velocity;  // horizontal
  bool local = false;
};

// Steps 4 to 7: the new horizontal walking velocity, written back with the
// (possibly limited) acceleration.
Vec3 update_walking_velocity(Vm& vm, ObjId pawn, WalkInput in, float dt) {
  const float friction = ground_friction(vm, pawn);
  const bool crouched = actor_truth(vm, pawn, "bIsCrouched");
  const bool walking = actor_truth(vm, pawn, "bIsWalking") || crouched;
  float pct = actor_number(vm, pawn, crouched ? script::NameText("CrouchedPct") : script::NameText("WalkingPct"));
  if (!(pct > 0)) pct = 1.0f;
  const float factor = walking ? pct : 1.0f;

  Vec3 a = in.accel;
  const Vec3 v = in.velocity;
  Vec3 velocity;
  if (core::vec_dot(a, a) <= kIdleAccelSq) {
    velocity = braked_velocity(v, dt, friction);
  } else {
    const float rate = std::max(actor_number(vm, pawn, "AccelRate"), kMinAccelRate);
    const float amax = factor * rate;
    const float length = core::vec_length(a);
    const Vec3 dir = a * (1.0f / length);
    if (length > amax) a = dir * amax;
    const float speed = core::vec_length(v);
    const float k = std::min(friction * dt, 1.0f);
    velocity = v - (v - dir * speed) * k + a * dt;
  }

  float desired = 1.0f;
  if (!in.local) {
    const float d = actor_number(vm, pawn, "DesiredSpeed");
    if (d > 0) desired = d;
  }
  const float vmax = std::max(actor_number(vm, pawn, "GroundSpeed"), kMinGroundSpeed) * desired * factor;
  const float speed = core::vec_length(velocity);
  if (speed > vmax) velocity = velocity * (vmax / speed);

  set_property(vm, pawn, "Acceleration", flat_vector(a));
  set_property(vm, pawn, "Velocity", flat_vector(velocity));
  return velocity;
}

std::string walk_hit_text(const TraceHit& hit) {
  if (!hit.hit()) return "None";
  const std::string actor = hit.kind == kHitActor ? fmt::format("Some({})", hit.actor.index) : "None";
  return fmt::format("Some(({}, {}, {}))", core::float_debug(hit.time), core::vec3_debug(hit.normal), actor);
}

std::string floor_hit_text(const TraceHit& hit) {
  if (!hit.hit()) return "None";
  return fmt::format("Some(({}, {}))", core::float_debug(hit.time), core::vec3_debug(hit.normal));
}

void walk_debug(Vm& vm, ObjId pawn, bool local, Vec3 delta, Vec3 from, const TraceHit& hit) {
  const std::optional<std::string> value = walk_debug_switch.text();
  if (!value || !(local || *value == kWalkDebugAll)) return;
  std::fputs(fmt::format("walk: {} step {} from {} hit {}\n", script::object_name(vm.db, pawn), delta, from,
                         walk_hit_text(hit))
                 .c_str(),
             stderr);
}

void floor_debug(Vm& vm, ObjId pawn, const TraceHit& floor) {
  if (!name_ends_with(walk_floor_debug_switch.text(), vm, pawn)) return;
  const Vec3 at = actor_vector(vm, pawn, "Location");
  const Vec3 extent = collision_size(vm, pawn);
  const TraceHit raw =
      trace_for_actor(world_of(vm).collision, {}, pawn, at, at - Vec3{0, 0, kWalkFloorProbe}, extent);
  std::fputs(fmt::format("floor: frame {} at {} ext {} floor {} raw {}\n", world_of(vm).frame_count, at, extent,
                         floor_hit_text(floor), floor_hit_text(raw))
                 .c_str(),
             stderr);
}

// A blocking hit during a substep's move of `delta`.
void resolve_walk_hit(Vm& vm, ObjId pawn, Vec3 delta, const TraceHit& hit) {
  if (hit.normal.z < kWalkableNormalZ) {
    step_up(vm, pawn, delta * (1.0f - hit.time), hit, 0);
    return;
  }
  if (!(hit.time < 1)) return;
  Vec3 rest = delta * (1.0f - hit.time);
  if (core::vec_length(delta) * hit.time <= kSlopeStepReach) {
    const Vec3 before = actor_vector(vm, pawn, "Location");
    step_up(vm, pawn, rest, hit, 0);
    const Vec3 moved = horizontal_part(actor_vector(vm, pawn, "Location") - before);
    if (core::vec_dot(moved, moved) > kStepProgressSq) return;
  }
  rest = rest - hit.normal * core::vec_dot(hit.normal, rest);
  if (core::vec_dot(rest, rest) > kMinMoveSq) (void)sweep_actor(vm, pawn, rest);
}

// The floor's actor becomes the Base; BaseChange is sent when a pawn is
// involved either way.
void update_walk_base(Vm& vm, ObjId pawn, const TraceHit& floor) {
  const std::optional<ObjId> old_base = actor_object(vm, pawn, "Base");
  const std::optional<ObjId> floor_actor =
      floor.kind == kHitActor ? std::optional<ObjId>(floor.actor) : std::nullopt;
  if (old_base == floor_actor) return;
  const bool notify = (floor_actor && object_is_a(vm, *floor_actor, "Pawn")) ||
                      (old_base && object_is_a(vm, *old_base, "Pawn"));
  set_actor_base(vm, pawn, floor_actor, notify);
}

void ledge_stop(Vm& vm, ObjId pawn, ObjId controller, Vec3 substep_start) {
  set_actor_location(vm, pawn, substep_start);
  set_property(vm, pawn, "Velocity", Value::vector(0, 0, 0));
  set_property(vm, pawn, "Acceleration", Value::vector(0, 0, 0));
  set_property(vm, controller, "MoveTimer", Value::of_float(-1.0f));
}

void walk_off_ledge(Vm& vm, ObjId pawn, Vec3 velocity, float remaining) {
  if (physics_mode(vm, pawn) == kPhysWalking) (void)call_event(vm, pawn, "Falling");
  if (physics_mode(vm, pawn) == kPhysWalking) set_property(vm, pawn, "Physics", Value::of_byte(kPhysFalling));
  // Straight to the property: leaving the ground is no detachment.
  set_property(vm, pawn, "Base", Value::none_object());
  set_property(vm, pawn, "Velocity", flat_vector(velocity));
  if (remaining > 0) phys_falling(vm, pawn, remaining);
}

// Steps 8 to 10: the substeps of the move. False when the step ended early
// (a climb, a ledge stop or a fall) and the velocity is not to be measured.
bool walk_substeps(Vm& vm, ObjId pawn, ObjId controller, bool local, Vec3 velocity, float dt) {
  const bool walking = actor_truth(vm, pawn, "bIsWalking") || actor_truth(vm, pawn, "bIsCrouched");
  const bool leave = actor_truth(vm, pawn, "bCanWalkOffLedges") || !walking;
  const bool can_jump = actor_truth(vm, pawn, "bCanJump");
  float remaining = dt;
  for (int i = 0; i < kMaxMovementSubsteps && remaining > 0; ++i) {
    const float step = movement_substep(remaining);
    const Vec3 delta = velocity * step;
    const Vec3 start = actor_vector(vm, pawn, "Location");
    if (core::vec_dot(delta, delta) > kMinMoveSq) {
      const TraceHit hit = sweep_actor(vm, pawn, delta);
      walk_debug(vm, pawn, local, delta, start, hit);
      if (hit.hit()) {
        if (hit.normal.z < kWalkableNormalZ && try_mount_ledge(vm, pawn, hit)) return false;
        resolve_walk_hit(vm, pawn, delta, hit);
      }
    }

    const TraceHit floor = find_floor(vm, pawn, kWalkFloorProbe);
    floor_debug(vm, pawn, floor);
    remaining = remaining - step;
    if (!floor.hit()) {
      if (can_jump) (void)call_event(vm, controller, "MayFall");
      if (can_jump && leave) {
        walk_off_ledge(vm, pawn, velocity, remaining);
      } else {
        ledge_stop(vm, pawn, controller, start);
      }
      return false;
    }
    const float drop = floor.time * kWalkFloorProbe;
    if (drop > kFloorGap) {
      set_actor_location(vm, pawn, actor_vector(vm, pawn, "Location") - Vec3{0, 0, drop - kFloorGap});
    }
    update_walk_base(vm, pawn, floor);
  }
  return true;
}

// Step 12: the visual lag of a step up or down, decaying as the pawn walks.
void update_step_offset(Vm& vm, ObjId pawn, Vec3 start) {
  if (physics_mode(vm, pawn) != kPhysWalking) {
    set_saved_prepivot_z(vm, pawn, 0.0f);
    return;
  }
  const float h = actor_number(vm, pawn, "StepHeight");
  const float w = actor_number(vm, pawn, "StepWidth");
  if (!(h > 0) || !(w > 0)) return;
  const Vec3 now = actor_vector(vm, pawn, "Location");
  const float d = core::vec_length(horizontal_part(now - start));
  const float decay = std::min(d * h / w, h);

  float s = 0;
  const Value& pivot = property_ref(vm, pawn, "SavedPrePivot");
  if (pivot.is(script::ValueTag::Struct) && pivot.member_count() >= 3) s = script::arg_float(pivot.member(2));
  if (s > 0) {
    s = std::max(s - decay, 0.0f);
  } else if (s < 0) {
    s = std::min(s + decay, 0.0f);
  }

  const float dz = now.z - start.z;
  float offset = s;
  if (std::fabs(h + dz) <= kStepMatch) {
    offset = h - decay;
  } else if (std::fabs(dz - h) <= kStepMatch) {
    offset = -(h - decay);
  }
  set_saved_prepivot_z(vm, pawn, offset);
}

}  // namespace

float movement_substep(float remaining) {
  if (remaining <= kMovementSubstep) return remaining;
  return std::min(remaining * 0.5f, kMovementSubstep);
}

void phys_walking(Vm& vm, ObjId pawn, float dt) {
  // A step of no known length is a step of no time: its velocity update
  // must not turn the pawn's state into NaN.
  if (std::isnan(dt)) dt = 0;
  const Vec3 start = actor_vector(vm, pawn, "Location");
  const std::optional<ObjId> controller = actor_object(vm, pawn, "Controller");
  if (!controller) {
    set_property(vm, pawn, "Acceleration", Value::vector(0, 0, 0));
    set_property(vm, pawn, "Velocity", Value::vector(0, 0, 0));
    update_step_offset(vm, pawn, start);
    return;
  }
  WalkInput in;
  in.local = world_of(vm).player_controller == controller;
  in.accel = horizontal_part(actor_vector(vm, pawn, "Acceleration"));
  in.velocity = horizontal_part(actor_vector(vm, pawn, "Velocity"));

  Vec3 velocity{};
  const bool idle = core::vec_dot(in.accel, in.accel) <= kIdleAccelSq &&
                    core::vec_dot(in.velocity, in.velocity) <= kIdleSpeedSq;
  if (idle) {
    // Spread over the pawns by their ids, so idle pawns share the work.
    if (((world_of(vm).frame_count + pawn.index) & kIdlePeriodMask) != 0) {
      update_step_offset(vm, pawn, start);
      return;
    }
  } else {
    velocity = update_walking_velocity(vm, pawn, in, dt);
  }

  const Vec3 from = actor_vector(vm, pawn, "Location");
  const bool whole = dt > 0 ? walk_substeps(vm, pawn, *controller, in.local, velocity, dt) : true;
  // A step of no time has no measured velocity; the one set above stays.
  if (whole && dt > 0) {
    const Vec3 to = actor_vector(vm, pawn, "Location");
    set_property(vm, pawn, "Velocity", Value::vector((to.x - from.x) / dt, (to.y - from.y) / dt, 0));
  }
  update_step_offset(vm, pawn, start);
}

}  // namespace qv7::world
