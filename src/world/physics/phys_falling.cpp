/*
 * Moves an actor through the air for one step. The step first settles what holds throughout it:
 * whether the actor is stuck, how far its acceleration may steer, its horizontal speed limit and
 * its gravity. It then runs substeps that read the Velocity property, integrate it, write it back
 * and move the actor, so script events and this code share state through that property. A contact
 * is tried as a bounce, a landing, a ledge climb and a wall hit, in that order; a landing or a
 * climb ends the step.
 */
#include "world/physics/phys_falling.h"

#include <fmt/format.h>

#include <algorithm>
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
#include "script/vm_access.h"
#include "world/actors/pawn_queries.h"
#include "world/collision/actor_readings.h"
#include "world/collision/collision_overlap.h"
#include "world/collision/collision_trace.h"
#include "world/collision/sweep_tests.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/movement_primitives.h"
#include "world/physics/phys_walking.h"
#include "world/physics/physics_dispatch.h"
#include "world/physics/step_up.h"
#include "world/physics/wall_mount.h"

namespace qv7::world {

using script::Value;
using script::Vm;

namespace {

// A diagnostic switch, read once (core/env.h).
constinit core::CachedSwitch fall_debug_switch{"QV7_FALL_DEBUG"};

// An uncontrolled actor slower than this (squared, horizontally) that
// stands in geometry is held where it is.
constexpr float kEmbeddedSpeedSq = 1.0f;
// Shrinks the tested box so that merely touching a surface does not count as standing in it.
constexpr float kEmbeddedShrink = 0.5f;
// Air control above this steers.
constexpr float kAirControlThreshold = 0.05f;
// A nearly vertical fall can always be steered out of at this speed.
constexpr float kSlowAirSpeed = 10.0f;
constexpr float kLandingProbeDepth = 24.0f;
// Without air control, at full speed, the acceleration is at most this.
constexpr float kUncontrolledAccel = 1.0f;
// The one class whose landings the log records.
constexpr std::string_view kLandingLoggedClass = "VadariDoderid";

// A slow actor with nobody steering it that stands in geometry.
bool stuck_in_geometry(Vm& vm, ObjId actor) {
  if (is_player_pawn(vm, actor) || actor_object(vm, actor, "Controller")) return false;
  const Vec3 v = horizontal_part(actor_vector(vm, actor, "Velocity"));
  // Vertical speed is ignored, so an uncontrolled actor dropping straight down is tested too. The
  // negated comparison makes a NaN speed count as not stuck.
  if (!(core::vec_dot(v, v) < kEmbeddedSpeedSq)) return false;
  const Vec3 extent = collision_size(vm, actor) - Vec3{kEmbeddedShrink, kEmbeddedShrink, kEmbeddedShrink};
  return collision_overlap_query(world_of(vm).collision, actor_vector(vm, actor, "Location"), extent, actor);
}

// A Z gravity of exactly 0 reads as unset, so a volume cannot switch gravity off this way.
float volume_gravity(Vm& vm, ObjId actor) {
  const std::optional<ObjId> volume = actor_object(vm, actor, "PhysicsVolume");
  if (!volume) return kDefaultGravityZ;
  float g = 0;
  const Value& gravity = property_ref(vm, *volume, "Gravity");
  if (gravity.is(script::ValueTag::Struct) && gravity.member_count() >= 3) g = script::arg_float(gravity.member(2));
  return g == 0 ? kDefaultGravityZ : g;
}

std::string fall_actor_text(Vm& vm, const TraceHit& hit) {
  if (hit.kind != kHitActor) return "None";
  return fmt::format("Some(\"{}\")", script::object_name(vm.db, hit.actor));
}

// The horizontal velocity is read before the Landed event and written back after it, so a Velocity
// set by the handler does not last. A physics mode chosen by the handler does: walking is set only
// if the actor is still falling.
void land(Vm& vm, ObjId actor, Vec3 normal) {
  const Vec3 kept = horizontal_part(actor_vector(vm, actor, "Velocity"));
  if (class_named(vm, actor, kLandingLoggedClass)) {
    script::push_script_log_uncapped(vm,
                                     fmt::format("cracker landed at {}", actor_vector(vm, actor, "Location")));
  }
  (void)call_event(vm, actor, "Landed", {script::vector_value(normal)});
  if (physics_mode(vm, actor) == kPhysFalling) set_property(vm, actor, "Physics", Value::of_byte(kPhysWalking));
  set_property(vm, actor, "Velocity", Value::vector(kept.x, kept.y, 0));
}

}  // namespace

void phys_falling(Vm& vm, ObjId actor, float dt) {
  if (stuck_in_geometry(vm, actor)) {
    set_property(vm, actor, "Velocity", Value::vector(0, 0, 0));
    return;
  }

  Vec3 a = horizontal_part(actor_vector(vm, actor, "Acceleration"));
  const Vec3 v = horizontal_part(actor_vector(vm, actor, "Velocity"));
  const float rate = actor_number(vm, actor, "AccelRate");
  const float ground_speed = actor_number(vm, actor, "GroundSpeed");
  float air_control = actor_number(vm, actor, "AirControl");

  // No steering into an obstacle within this step's reach.
  if (dt > 0 && air_control > kAirControlThreshold) {
    const Vec3 dir = normalize_or_zero(a);
    const Vec3 at = actor_vector(vm, actor, "Location");
    const Vec3 reach = horizontal_part((dir * air_control * rate + v) * dt);
    const TraceHit probe =
        collision_trace(world_of(vm).collision, at, at + reach, collision_size(vm, actor), std::nullopt, false);
    // Only level geometry cancels the steering; an actor in the way does not.
    if (probe.kind == kHitLevel) air_control = 0;
  }

  float amax = rate * air_control;
  const float speed = core::vec_length(v);
  float hmax = 0;  // no horizontal limit
  if (dt > 0 && speed < kSlowAirSpeed && air_control > 0) {
    // The extra is just enough to reach the slow speed within the step: at speed 4 with dt 0.05 it
    // is 6 / 0.05 = 120, which adds 6.
    amax = amax + (kSlowAirSpeed - speed) / dt;
  } else if (speed >= ground_speed) {
    // With air control, the present speed becomes the cap, so steering can turn the fall but not
    // speed it up. Without it there is no cap, only the tiny acceleration limit.
    hmax = air_control > kAirControlThreshold ? speed : 0;
    if (air_control <= kAirControlThreshold) amax = kUncontrolledAccel;
  }
  if (core::vec_length(a) > amax) a = normalize_or_zero(a) * amax;

  // Added in the substeps after the clamp above, so air control does not limit it.
  const Vec3 k = actor_vector(vm, actor, "ConstantAcceleration");
  const float g = volume_gravity(vm, actor);
  const bool debug = fall_debug_switch.present();

  float remaining = dt;
  for (int i = 0; i < kMaxMovementSubsteps && remaining > 0; ++i) {
    const float step = movement_substep(remaining);
    // Read again each time: the last substep's events may have changed it.
    Vec3 velocity = actor_vector(vm, actor, "Velocity");
    velocity.x += (a.x + k.x) * step;
    velocity.y += (a.y + k.y) * step;
    velocity.z += (k.z + g) * step;
    // Falling is negative Z, so the larger value is the slower fall.
    velocity.z = std::max(velocity.z, kTerminalFallSpeed);
    if (hmax != 0) {
      const float across = core::vec_length(horizontal_part(velocity));
      if (across > hmax) {
        velocity.x = velocity.x * (hmax / across);
        velocity.y = velocity.y * (hmax / across);
      }
    }
    // Written before the move because a landing reads its horizontal part back from the property.
    // From rest at the default gravity, a 0.05 substep gives -47.5 and moves the actor down 2.375.
    set_property(vm, actor, "Velocity", script::vector_value(velocity));
    remaining = remaining - step;

    Vec3 move = velocity * step;
    const TraceHit hit = move_smooth(vm, actor, move);
    if (!hit.hit()) continue;
    if (debug) {
      std::fputs(fmt::format("fall: {} vel {} step {} hit time {} normal {} actor {}\n",
                             script::object_name(vm.db, actor), velocity, velocity * step,
                             core::float_plain(hit.time), hit.normal, fall_actor_text(vm, hit))
                     .c_str(),
                 stderr);
    }
    const Vec3 normal = ground_probe(vm, actor, hit, hit.location, kLandingProbeDepth);
    if (debug) {
      std::fputs(fmt::format("fall: landing normal {} at {}\n", normal, actor_vector(vm, actor, "Location")).c_str(),
                 stderr);
    }
    // Tested before the landing, so a bouncing actor does not land here even on flat ground.
    if (actor_truth(vm, actor, "bBounce")) {
      send_hit_wall(vm, actor, normal, hit);
      continue;
    }
    // The probed normal decides the landing, while the wall hit below reports the normal of the
    // contact itself. Time left in the step is dropped.
    if (normal.z >= kWalkableNormalZ) {
      land(vm, actor, normal);
      return;
    }
    if (try_mount_ledge(vm, actor, hit)) return;
    hit_log(vm, actor, hit);
    send_hit_wall(vm, actor, hit.normal, hit);
  }
}

}  // namespace qv7::world
