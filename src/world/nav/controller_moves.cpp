/*
 * Keeps one running move per controller in the world's move_states, separate from the properties
 * that scripts read. start_move_to works out a time allowance, stores the move and parks the
 * controller on the "move" wait. tick_controller_move then counts the allowance down, steers the
 * pawn through its Acceleration and, at the end, publishes the outcome before releasing the wait.
 * Turning runs beside this: tick_controller_rotation writes the pawn's DesiredRotation, and
 * rotation_reached compares that with the actual yaw to release a "rotation" wait.
 */
#include "world/nav/controller_moves.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/debug_text.h"
#include "core/env.h"
#include "core/numeric.h"
#include "core/vec3_text.h"
#include "script/objects.h"
#include "script/state.h"
#include "script/value_debug.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/collision/actor_readings.h"
#include "world/lib/property_access.h"
#include "world/lib/rotator_units.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/natives/native_support.h"
#include "world/physics/physics_dispatch.h"

namespace qv7::world {

using script::ObjId;
using script::Value;
using script::Vm;

namespace {

// A yaw this many units or fewer off the desired one counts as reached.
constexpr std::int32_t kRotationTolerance = 2000;
constexpr std::int32_t kUnitsPerTurn = 65536;
// Shorter aims than this (squared) leave the desired rotation alone.
constexpr float kMinAimSquared = 1e-4f;

constinit core::CachedSwitch move_debug_switch{"QV7_MOVE_DEBUG"};
constexpr std::string_view kMoveWait = "move";
// A move may take this many times as long as the straight line needs at
// the pawn's speed (more when walking slows it), plus a fixed margin.
constexpr float kMoveTimeFactor = 2.0f;
constexpr float kMoveTimeMargin = 0.5f;
// Floor for GroundSpeed in the time allowance, which divides by it; a pawn with speed 0 would
// otherwise get an endless timer.
constexpr float kMinMoveGroundSpeed = 50.0f;
// The script's DesiredSpeed counts at this share of the ground speed.
constexpr float kMoveSpeedShare = 0.6f;
// Arrival: never nearer than this, and half the pawn's radius (at least
// this) beyond the target's radius.
constexpr float kMinReach = 8.0f;
// Floor for AccelRate, so a pawn whose own rate is zero is still pushed toward its destination.
constexpr float kMinSteerAccel = 100.0f;

std::optional<ObjId> controlled_pawn(Vm& vm, ObjId controller) {
  return property_object(vm, controller, "Pawn");
}

// Relies on a destroyed object keeping its entry in the object table, so that an id held by a move
// can still be tested.
bool move_party_deleted(const Vm& vm, ObjId object) { return vm.db.objects.at(object).destroyed; }

bool move_debug_on() { return move_debug_switch.present(); }

std::string walk_flag_text(std::optional<bool> walk) {
  if (!walk) return "None";
  return *walk ? "Some(true)" : "Some(false)";
}

std::string move_state_text(Vm& vm, ObjId object) {
  const std::string state = script::state_name(vm.db, object);
  return state.empty() ? std::string("None") : fmt::format("Some({})", core::quoted(state));
}

}  // namespace

bool rotation_reached(Vm& vm, ObjId controller) {
  const std::optional<ObjId> pawn = controlled_pawn(vm, controller);
  if (!pawn) return true;
  const std::int32_t current = core::low_16_bits(get_int_vector_property(vm, *pawn, "Rotation").yaw);
  const std::int32_t wanted = core::low_16_bits(get_int_vector_property(vm, *pawn, "DesiredRotation").yaw);
  // The wrapped difference lies in 0..65535, and the smaller of it and its complement is the
  // shorter way round. With wanted 500 and current 65000 the subtraction gives -64500, which wraps
  // to 1036, so the yaw counts as reached even though the raw values are far apart.
  const std::int32_t diff = core::low_16_bits(core::wrapping_sub(wanted, current));
  return std::min(diff, kUnitsPerTurn - diff) <= kRotationTolerance;
}

void start_move_to(Vm& vm, ObjId controller, core::Vec3 destination, std::optional<ObjId> target,
                   std::optional<ObjId> focus, std::optional<bool> walk) {
  const std::optional<ObjId> pawn = controlled_pawn(vm, controller);
  if (!pawn) return;
  const core::Vec3 from = get_float_vector_property(vm, *pawn, "Location");

  const std::optional<ObjId> facing = focus ? focus : target;
  set_property(vm, controller, "Focus", facing ? Value::of_object(*facing) : Value::none_object());
  // tick_controller_rotation looks at FocalPoint only when Focus holds no object, so the point
  // matters just in this case.
  if (!facing) set_vector_property(vm, controller, "FocalPoint", destination);
  // The event runs before the speeds are read, so whatever it changes in them already counts in
  // the time allowance below.
  if (walk) call_event(vm, *pawn, "SetWalking", {Value::of_bool(*walk)});

  const float ground_speed = actor_number(vm, *pawn, "GroundSpeed");
  const float desired_speed = actor_number(vm, *pawn, "DesiredSpeed");
  float slowness = kMoveTimeFactor;
  if (walk && *walk) {
    const float walking_pct = actor_number(vm, *pawn, "WalkingPct");
    // A WalkingPct of 0.3 gives a factor of 3.33, while 0.8 would give 1.25 and is raised to the
    // usual 2. The check above keeps a zero percentage out of the division.
    if (walking_pct > 0.0f) slowness = std::max(1.0f / walking_pct, kMoveTimeFactor);
  }
  const float speed_share = desired_speed > 0.0f ? desired_speed * kMoveSpeedShare : kMoveSpeedShare;
  // For 600 units at GroundSpeed 300 and DesiredSpeed 1 this is 600 * 2 / (300 * 0.6) + 0.5, about
  // 7.2 seconds. The margin leaves even a move of no length half a second.
  const float timer = core::vec_length(destination - from) * slowness /
                          (std::max(ground_speed, kMinMoveGroundSpeed) * speed_share) +
                      kMoveTimeMargin;

  set_property(vm, controller, "MoveTarget", target ? Value::of_object(*target) : Value::none_object());
  set_vector_property(vm, controller, "Destination", destination);
  // MoveTimer is a copy for scripts: advance_move counts down the value held in the MoveState, so
  // writing this property does not lengthen a move.
  set_property(vm, controller, "MoveTimer", Value::of_float(timer));

  if (move_debug_on()) {
    std::fputs(fmt::format("move start: {} from {} to {} timer {} walk {} accel {} state {}\n",
                           script::object_name(vm.db, *pawn), from, destination, core::float_fixed(timer, 2),
                           walk_flag_text(walk), script::debug_text(property_ref(vm, *pawn, "AccelRate")),
                           move_state_text(vm, *pawn))
                   .c_str(),
               stderr);
  }

  // Replaces a move already running for this controller, whose outcome is then never reported.
  world_of(vm).move_states.insert_or_assign(controller, MoveState{target, destination, timer});
  set_named_wait(vm, controller, kMoveWait);
}

void set_named_wait(Vm& vm, ObjId controller, std::string_view wait) {
  // An earlier wait of the controller is overwritten, not completed. The name must match one that
  // tick_controller_move or advance_move compares against, or nothing here will end the wait.
  vm.latent_waits.insert_or_assign(controller, script::LatentWait{script::LatentWait::Other{wait}});
}

namespace {

// One step of a running move; the move ends (and is removed) on arrival, on
// timeout, or when the pawn is gone.
void advance_move(Vm& vm, ObjId controller, float seconds) {
  auto found = world_of(vm).move_states.find(controller);
  if (found == world_of(vm).move_states.end()) return;
  // Works on a copy, which is stored back only if the move goes on, so no reference into the map
  // has to survive the property calls below.
  MoveState move = found->second;

  const std::optional<ObjId> pawn = controlled_pawn(vm, controller);
  const bool alive = pawn && !move_party_deleted(vm, *pawn);
  core::Vec3 destination = move.destination;
  move.timer -= seconds;
  if (move.target) {
    // A moving target is followed by reading its location anew on each step. Once the target is
    // destroyed, the destination stored at the start is used.
    if (!move_party_deleted(vm, *move.target)) destination = get_float_vector_property(vm, *move.target, "Location");
    set_vector_property(vm, controller, "Destination", destination);
  }

  bool arrived = false;
  if (alive) {
    const core::Vec3 at = get_float_vector_property(vm, *pawn, "Location");
    const bool flying = physics_mode(vm, *pawn) == kPhysFlying;
    // Unless the pawn flies, height is left out of both the distance and the steering, so a point
    // straight above or below it counts as reached.
    const core::Vec3 d{destination.x - at.x, destination.y - at.y, flying ? destination.z - at.z : 0.0f};
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float target_radius = move.target ? actor_number(vm, *move.target, "CollisionRadius") : 0.0f;
    // With a target radius of 20 and a pawn radius of 30 the reach is 20 + 15 = 35. Without a
    // target, a pawn radius of 10 gives 5, which the next line raises to 8.
    const float reach = target_radius + std::max(actor_number(vm, *pawn, "CollisionRadius"), kMinReach) * 0.5f;
    arrived = std::max(reach, kMinReach) >= dist;

    // Arrival is judged before the timer, so a pawn that gets there on the very step its time runs
    // out still succeeds.
    if (move.timer > 0.0f && !arrived) {
      const float accel = std::max(actor_number(vm, *pawn, "AccelRate"), kMinSteerAccel);
      // Dividing by dist needs no zero check: a pawn that has not arrived is farther away than
      // kMinReach.
      set_vector_property(vm, *pawn, "Acceleration", d * (1.0f / dist) * accel);
      set_property(vm, controller, "MoveTimer", Value::of_float(move.timer));
      world_of(vm).move_states.insert_or_assign(controller, move);
      return;
    }
    if (!arrived && move_debug_on()) {
      std::fputs(fmt::format("move fail: pawn {} at {} dest {} dist {} reach {} speed {} ground {} phys {}\n",
                             script::object_name(vm.db, *pawn), at, destination, core::float_fixed(dist, 1),
                             core::float_fixed(reach, 1), script::debug_text(property_ref(vm, *pawn, "Velocity")),
                             script::debug_text(property_ref(vm, *pawn, "GroundSpeed")),
                             physics_mode(vm, *pawn))
                     .c_str(),
                 stderr);
    }
    // Clears the push from the last steering step, which would otherwise stay on the pawn after
    // the move has ended.
    set_property(vm, *pawn, "Acceleration", Value::vector(0, 0, 0));
  }

  set_property(vm, controller, "MoveTimer", Value::of_float(move.timer));
  // A missing or destroyed pawn skips the block above, so arrived is still false and the move ends
  // as a failure.
  set_property(vm, controller, "bMoveToSuccess", Value::of_bool(arrived));
  world_of(vm).move_states.erase(controller);
  // The result is written and the entry erased first, so both are settled when the wait ends. A
  // controller that has meanwhile been given another wait keeps it.
  if (script::named_latent_wait(vm, controller) == kMoveWait) script::complete_latent_wait(vm, controller);
}

}  // namespace

void tick_controller_move(Vm& vm, ObjId controller, float seconds) {
  if (script::named_latent_wait(vm, controller) == "rotation" && rotation_reached(vm, controller)) {
    script::complete_latent_wait(vm, controller);
  }
  if (script::named_latent_wait(vm, controller) == "landing") {
    const std::optional<ObjId> pawn = controlled_pawn(vm, controller);
    // Having no pawn counts as landed; otherwise the wait could never end.
    const bool falling = pawn && physics_mode(vm, *pawn) == kPhysFalling;
    if (!falling) script::complete_latent_wait(vm, controller);
  }
  // Runs whatever the controller is waiting for, so a move carries on underneath a "rotation" or
  // "landing" wait.
  advance_move(vm, controller, seconds);
}

void tick_controller_rotation(Vm& vm, ObjId controller) {
  if (world_of(vm).player_controller == controller) return;
  const std::optional<ObjId> pawn = controlled_pawn(vm, controller);
  if (!pawn) return;
  const core::Vec3 from = get_float_vector_property(vm, *pawn, "Location");

  core::Vec3 aim{};
  if (const std::optional<ObjId> focus = script::arg_object(property_ref(vm, controller, "Focus"))) {
    aim = get_float_vector_property(vm, *focus, "Location");
  } else {
    aim = get_float_vector_property(vm, controller, "FocalPoint");
    // With nothing to look at, DesiredRotation keeps its value and only the controller's own
    // Rotation is brought up to date.
    if (aim.x == 0.0f && aim.y == 0.0f && aim.z == 0.0f) {
      set_property(vm, controller, "Rotation", get_property(vm, *pawn, "Rotation"));
      return;
    }
  }

  const core::Vec3 d = aim - from;
  if (d.x * d.x + d.y * d.y + d.z * d.z > kMinAimSquared) {
    const std::int32_t yaw = rotator_units(std::atan2(d.y, d.x));
    const bool walking = physics_mode(vm, *pawn) == kPhysWalking;
    // The angle of the aim above the horizontal plane, from the height and the horizontal
    // distance.
    const std::int32_t pitch = walking ? 0 : rotator_units(std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)));
    set_property(vm, *pawn, "DesiredRotation",
                 Value::of_struct({Value::of_int(pitch), Value::of_int(yaw), Value::of_int(0)}));
  }
  // The pawn's actual Rotation is not changed by this function, so the controller takes on how far
  // the pawn has really turned, not where it should face.
  set_property(vm, controller, "Rotation", get_property(vm, *pawn, "Rotation"));
}

}  // namespace qv7::world
