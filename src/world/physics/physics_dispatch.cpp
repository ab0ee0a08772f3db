#include "world/physics/physics_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/env.h"
#include "core/fatal.h"
#include "core/float_text.h"
#include "core/numeric.h"
#include "core/text.h"
#include "core/vec3_text.h"
#include "script/objects.h"
#include "script/value.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/collision_name_ids.h"
#include "world/actors/pawn_queries.h"
#include "world/actors/slot_reader.h"
#include "world/actors/touching.h"
#include "world/collision/actor_readings.h"
#include "world/lib/class_query.h"
#include "world/lib/name_match.h"
#include "world/lib/property_access.h"
#include "world/lib/rotator_units.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/nav/interp_manager.h"
#include "world/physics/actor_trace.h"
#include "world/physics/flying_rotating.h"
#include "world/physics/movement_primitives.h"
#include "world/physics/mover_physics.h"
#include "world/physics/phys_falling.h"
#include "world/physics/phys_walking.h"
#include "world/physics/physics_volumes.h"
#include "world/physics/projectile.h"
#include "world/physics/trailer.h"

namespace qv7::world {

using script::Rotator;
using script::Value;
using script::Vm;

namespace {

// A diagnostic switch, read once (core/env.h).
constinit core::CachedSwitch step_debug_switch{"QV7_STEP_DEBUG"};

// The step trace looks this far down.
constexpr float kStepTraceDepth = 30.0f;
// The thin step trace's radius.
constexpr float kThinTraceRadius = 1.0f;
// A climb that ends this close to the ledge top (vertically, horizontally)
// is already on it.
constexpr float kOnTopHeight = 12.0f;
constexpr float kOnTopReach = 10.0f;
// A climb that ends farther than this from the top has lost it.
constexpr float kMaxGlideDistance = 160.0f;
// The free-top test: the pawn's cylinder shrunk by this, dropped onto the
// top from this far above.
constexpr float kTopShrink = 0.5f;
constexpr float kTopProbeLift = 0.1f;
// The glide covers this share of what is left per second, and is done
// within kGlideDoneDistance of the top.
constexpr float kGlideRate = 14.0f;
constexpr float kGlideDoneDistance = 0.5f;

std::string hit_text(const TraceHit& hit) {
  if (!hit.hit()) return "None";
  return fmt::format("Some(({}, {}))", core::float_debug(hit.time), core::vec3_debug(hit.normal));
}

void step_trace(Vm& vm, ObjId actor, std::uint8_t mode) {
  if (!name_ends_with(step_debug_switch.text(), vm, actor)) return;
  const Vec3 at = actor_vector(vm, actor, "Location");
  const Vec3 extent = collision_size(vm, actor);
  CollisionWorld& collision = world_of(vm).collision;
  const Vec3 below = at - Vec3{0, 0, kStepTraceDepth};
  const TraceHit down = trace_for_actor(collision, {}, actor, at, below, extent);
  const TraceHit thin =
      trace_for_actor(collision, {}, actor, at, below, {kThinTraceRadius, kThinTraceRadius, extent.z});
  std::fputs(fmt::format("step: {} phys {} at {} ext {} vel {} down {} thin {}\n", script::object_name(vm.db, actor),
                         mode, at, extent, actor_vector(vm, actor, "Velocity"), hit_text(down), hit_text(thin))
                 .c_str(),
             stderr);
}

// Moves the World's pending climb on: seen in a mount state, then ended
// when the pawn leaves it, which may start the glide onto the ledge top.
void climb_end(Vm& vm, ObjId actor) {
  PendingMount& pending = world_of(vm).pending_mount;
  if (pending.state == kMountNone || pending.actor != actor) return;
  if (core::ascii_lower(script::state_name(vm.db, actor)).find("mount") != std::string::npos) {
    pending.state = kMountSeen;
    return;
  }
  if (pending.state != kMountSeen) return;
  pending.state = kMountNone;
  const Vec3 top = pending.top;
  const Vec3 at = actor_vector(vm, actor, "Location");
  const Vec3 to_top = top - at;
  if (std::fabs(to_top.z) < kOnTopHeight && std::hypot(to_top.x, to_top.y) < kOnTopReach) return;
  if (core::vec_length(to_top) > kMaxGlideDistance) return;
  const Vec3 extent = collision_size(vm, actor) - Vec3{kTopShrink, kTopShrink, kTopShrink};
  const TraceHit blocked = trace_for_actor(world_of(vm).collision, column_options(true), actor,
                                           top + Vec3{0, 0, kTopProbeLift}, top, extent);
  if (blocked.hit()) {
    script::push_script_log_uncapped(
        vm, fmt::format("mount: the climb ended at {}, away from the ledge top {}, which is not free", at, top));
    return;
  }
  world_of(vm).ledge_glide = LedgeGlide{true, actor, top, kLedgeGlideSeconds};
  script::push_script_log_uncapped(
      vm, fmt::format("mount: the climb ended at {}; the pawn glides onto the ledge top at {}", at, top));
}

// One step of the glide onto a ledge top. False while the glide goes on:
// the pawn's physics mode waits for it.
bool ledge_glide_step(Vm& vm, ObjId actor, float seconds) {
  LedgeGlide& glide = world_of(vm).ledge_glide;
  if (!glide.active || glide.actor != actor) return true;
  const Vec3 at = actor_vector(vm, actor, "Location");
  const float share = std::min(kGlideRate * seconds, 1.0f);
  Vec3 to = at + (glide.target - at) * share;
  const bool done = core::vec_length(glide.target - to) < kGlideDoneDistance || glide.remaining - seconds <= 0.0f;
  if (done) {
    to = glide.target;
    glide.active = false;
  } else {
    glide.remaining -= seconds;
  }
  set_actor_location(vm, actor, to);
  set_property(vm, actor, "Velocity", Value::vector(0, 0, 0));
  set_property(vm, actor, "Acceleration", Value::vector(0, 0, 0));
  move_actor_and_touch(vm, actor);
  return done;
}

// cur turned toward tgt the short way by at most `most` units, in 0..65535.
std::int32_t turn_toward(std::int32_t cur, std::int32_t tgt, std::int64_t most) {
  std::int64_t delta = core::low_16_bits(core::wrapping_sub(tgt, cur));
  if (delta > kHalfTurn) delta -= kFullTurn;
  delta = std::clamp(delta, -most, most);
  return core::low_16_bits(core::wrapping_add(cur, static_cast<std::int32_t>(delta)));
}

void run_mode(Vm& vm, ObjId actor, std::uint8_t mode, float seconds) {
  switch (mode) {
    case kPhysWalking: phys_walking(vm, actor, seconds); return;
    case kPhysFalling:
      // A pawn leaving the ground drops the visual lag its last step left.
      clear_step_offset(vm, actor);
      phys_falling(vm, actor, seconds);
      return;
    case kPhysSwimming:
    case kPhysFlying:
      clear_step_offset(vm, actor);
      phys_flying(vm, actor, seconds);
      return;
    case kPhysRotating: phys_rotating(vm, actor, seconds); return;
    case kPhysProjectile: phys_projectile(vm, actor, seconds); return;
    // Only an interpolation manager follows a path; anything else in this
    // mode stays where it is.
    case kPhysInterpolating:
      if (is_interpolation_manager(vm, actor)) tick_interpolation(vm, actor, seconds);
      return;
    case kPhysMovingBrush: phys_mover(vm, actor, seconds); return;
    case kPhysTrailer: phys_trailer(vm, actor); return;
    default: return;
  }
}

}  // namespace

std::uint8_t physics_mode(Vm& vm, ObjId actor) { return script::arg_byte(property_ref(vm, actor, "Physics")); }

void pawn_rotation(Vm& vm, ObjId pawn, float seconds) {
  const std::optional<ObjId> controller = actor_object(vm, pawn, "Controller");
  if (!controller) return;
  const Rotator now = get_int_vector_property(vm, pawn, "Rotation");
  const bool player = world_of(vm).player_controller == controller;
  Rotator desired;
  std::int32_t step = 0;
  if (player) {
    if (!actor_truth(vm, *controller, "bRotateToDesired")) return;
    const Rotator wanted = get_int_vector_property(vm, *controller, "DesiredRotation");
    desired = {wanted.pitch, wanted.yaw, get_int_vector_property(vm, pawn, "DesiredRotation").roll};
    set_property(vm, pawn, "DesiredRotation", script::rotator_value(desired));
    step = core::float_round_to_int_saturating(actor_number(vm, *controller, "EnemyTurnSpeed") * 2.0f * seconds);
  } else {
    desired = get_int_vector_property(vm, pawn, "DesiredRotation");
    const std::int32_t rate = get_int_vector_property(vm, pawn, "RotationRate").yaw;
    // Turns faster the farther it has to go, between lo and 2 lo a second.
    const std::int64_t lo = rate >= 2 ? rate : 1;
    const std::int64_t hi = 2 * lo;
    const std::int64_t d = core::low_16_bits(core::wrapping_sub(desired.yaw, now.yaw));
    const std::int64_t gap = d <= kHalfTurn ? 2 * d : 2 * (kFullTurn - d);
    step = core::float_round_to_int_saturating(seconds * static_cast<float>(std::clamp(gap, lo, hi)));
  }
  const bool roll_on = actor_truth(vm, pawn, "bRollToDesired");
  const std::uint8_t mode = physics_mode(vm, pawn);
  const bool levels_out = !roll_on && (mode == kPhysWalking || mode == kPhysFalling);
  const std::int64_t most = std::abs(std::int64_t{step});
  const Rotator turned{turn_toward(now.pitch, levels_out ? 0 : desired.pitch, most),
                       turn_toward(now.yaw, desired.yaw, most),
                       roll_on ? turn_toward(now.roll, desired.roll, most) : 0};
  const Rotator wrapped{core::low_16_bits(now.pitch), core::low_16_bits(now.yaw), core::low_16_bits(now.roll)};
  if (turned != wrapped) set_property(vm, pawn, "Rotation", script::rotator_value(turned));
  if (!player) return;
  const Rotator view = get_int_vector_property(vm, *controller, "Rotation");
  const std::int32_t pitch =
      turn_toward(view.pitch, get_int_vector_property(vm, *controller, "DesiredRotation").pitch, most);
  const std::int32_t members[] = {pitch, turned.yaw, view.roll};
  set_property(vm, *controller, "Rotation", Value::of_struct(ints_to_values(members)));
}

void dispatch_physics(Vm& vm, ObjId actor, float seconds) {
  const World& world = world_of(vm);
  dispatch_physics(vm, actor, seconds, world.collision_name_ids ? *world.collision_name_ids : collision_name_ids(vm));
}

void dispatch_physics(Vm& vm, ObjId actor, float seconds, const CollisionNameIds& ids) {
  if (actor.index >= vm.db.objects.size()) core::fatal(fmt::format("physics step of object {} past the object table", actor.index));
  // Only the slot is kept from here: the steps below may run script code.
  const PropertySlot physics_slot = ids.physics;
  std::uint8_t mode = kPhysNone;
  {
    const script::ScriptObject& record = vm.db.objects.at(actor);
    if (record.destroyed) return;
    const SlotReader read(record);
    mode = script::arg_byte(read[ids.physics]);
    if (mode == kPhysNone) return;
    if (script::arg_bool(read[ids.is_static])) return;
  }

  step_trace(vm, actor, mode);
  climb_end(vm, actor);
  if (!ledge_glide_step(vm, actor, seconds)) return;

  const std::uint8_t now = script::arg_byte(property_slot_ref(vm, actor, physics_slot));
  run_mode(vm, actor, now, seconds);
  if (now < kPhysWalking || now > kPhysProjectile) return;
  if (!object_is_a(vm, actor, "Pawn")) {
    rotate_to_desired(vm, actor, seconds);
    return;
  }
  pawn_rotation(vm, actor, seconds);
  update_physics_volume(vm, actor);
}

}  // namespace qv7::world
