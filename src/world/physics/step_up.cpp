/*
 * Carries a blocked pawn over or along what stopped it. step_up sorts the blocking face by its
 * normal, then lifts the pawn, moves it across and lowers it again, or deflects the move; a
 * further steep face is retried recursively or handed to hit_wall and slid along. hit_wall reports
 * the block to the script's HitWall event, whose handler may change the pawn's physics mode, so
 * the mode is read again afterwards. The two logs only observe.
 */
#include "world/physics/step_up.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/env.h"
#include "core/float_text.h"
#include "core/vec3_text.h"
#include "script/objects.h"
#include "script/value.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/pawn_queries.h"
#include "world/collision/actor_readings.h"
#include "world/collision/sweep_tests.h"
#include "world/lib/class_query.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/actor_sweep.h"
#include "world/physics/actor_trace.h"
#include "world/physics/movement_primitives.h"
#include "world/physics/physics_dispatch.h"

namespace qv7::world {

using script::Value;
using script::Vm;

namespace {

// Hit normals with |z| below this are vertical walls.
constexpr float kVerticalWallZ = 0.08f;
constexpr float kMinStepMoveSq = 1e-8f;
// A redirected step-up is at least this long.
constexpr float kMinRedirectedMove = 6.0f;
// A wall is retried when |D|^2 times the hit time exceeds this.
constexpr float kRetryThreshold = 144.0f;
// The slope probe reaches 2 * radius + this ahead.
constexpr float kSlopeProbeMargin = 4.0f;
constexpr float kAcceleratingSq = 1e-6f;
// A step-up that moved the pawn less than this either way achieved nothing.
constexpr float kNoProgress = 1.0f;
constexpr std::uint64_t kHitLogPeriod = 30;

Vec3 up(float z) { return {0, 0, z}; }

// Room to step onto a steep slope: free above the pawn and, from there,
// ahead along the move.
bool slope_has_room(Vm& vm, ObjId pawn, Vec3 delta) {
  const Vec3 extent = collision_size(vm, pawn);
  const TraceOptions options = column_options(special_pawn_class(vm, pawn));
  const Vec3 at = actor_vector(vm, pawn, "Location");
  const Vec3 dir = normalize_or_zero(delta);
  const Vec3 top = at + up(kStepUpHeight);
  // With a radius of 20 the way ahead must be free for 44 units. Both traces only probe; the pawn
  // does not move.
  const float reach = 2.0f * actor_number(vm, pawn, "CollisionRadius") + kSlopeProbeMargin;
  CollisionWorld& collision = world_of(vm).collision;
  if (trace_for_actor(collision, options, pawn, at, top, extent).hit()) return false;
  return !trace_for_actor(collision, options, pawn, top, top + dir * reach, extent).hit();
}

// Walkable and near-vertical faces can always be tried: nz 0.05 gives true. An nz of -0.5 gives
// false. The slopes in between, too steep to walk on, need a walking pawn, a real move and free
// room.
bool is_steppable(Vm& vm, ObjId pawn, Vec3 delta, float nz) {
  if (nz >= kWalkableNormalZ || std::fabs(nz) < kVerticalWallZ) return true;
  if (nz < kVerticalWallZ) return false;  // an overhang (or no normal at all)
  if (!(core::vec_dot(delta, delta) > kMinStepMoveSq) || physics_mode(vm, pawn) != kPhysWalking) return false;
  return slope_has_room(vm, pawn, delta);
}

std::string fixed(float value, int precision) { return core::float_fixed(value, precision); }

void log_failed_step(Vm& vm, ObjId pawn, Vec3 start, const TraceHit& hit, bool steppable, Vec3 delta,
                     float lifted, Vec3 across, const TraceHit& across_hit) {
  if (!is_player_pawn(vm, pawn)) return;
  const Vec3 moved = actor_vector(vm, pawn, "Location") - start;
  // Compares the net movement since before the lift, so a pawn that was raised and came back down
  // to the same spot counts as stuck.
  if (!(core::vec_length({moved.x, moved.y, 0}) < kNoProgress && std::fabs(moved.z) < kNoProgress)) return;
  const std::string then =
      across_hit.hit() ? fmt::format("hit ({},{},{}) at {}", fixed(across_hit.normal.x, 2),
                                     fixed(across_hit.normal.y, 2), fixed(across_hit.normal.z, 2),
                                     fixed(across_hit.time, 3))
                       : "free";
  script::push_script_log_uncapped(
      vm, fmt::format("stepup failed at {}: velocity {} accel {} face ({},{},{}) time {} steppable {} wanted {} "
                      "lifted {} across {} then {}",
                      start, actor_vector(vm, pawn, "Velocity"), actor_vector(vm, pawn, "Acceleration"),
                      fixed(hit.normal.x, 2), fixed(hit.normal.y, 2), fixed(hit.normal.z, 2), fixed(hit.time, 3),
                      steppable ? "true" : "false", delta, fixed(lifted, 1), across, then));
}

// The flag file is looked up on each call, so creating or deleting it switches the log while the
// program runs. An error in the lookup counts as off.
bool hit_log_switched_on() {
  if (core::cached_env_present("QV7_HIT_LOG")) return true;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(kHitLogFlagFile, error);
  return !error && std::filesystem::exists(status);
}

}  // namespace

void step_up(Vm& vm, ObjId pawn, Vec3 delta, const TraceHit& hit, std::uint32_t depth) {
  const float nz = hit.normal.z;
  const bool steppable = is_steppable(vm, pawn, delta, nz);
  const bool walking = physics_mode(vm, pawn) == kPhysWalking;

  // Blocked at a corner while pressing diagonally: step the way the pawn
  // wants to go.
  if (depth == 0 && steppable && walking) {
    const Vec3 accel = actor_vector(vm, pawn, "Acceleration");
    const Vec3 want = normalize_or_zero({accel.x, accel.y, 0});
    // A move 2 long becomes 6 long, one 10 long keeps its length, and both turn toward the
    // acceleration. Without horizontal acceleration delta stays as it was. Retries skip this and
    // keep the direction chosen at depth 0.
    if (want.x != 0 || want.y != 0) delta = want * std::max(core::vec_length(delta), kMinRedirectedMove);
  }

  const Vec3 start = actor_vector(vm, pawn, "Location");
  float lifted = 0;
  Vec3 across{};
  TraceHit across_hit;
  bool lowered = true;
  if (steppable) {
    (void)sweep_actor(vm, pawn, up(kStepUpHeight));
    const Vec3 top = actor_vector(vm, pawn, "Location");
    lifted = top.z - start.z;
    across_hit = sweep_actor(vm, pawn, delta);
    across = actor_vector(vm, pawn, "Location") - top;
  } else if (walking) {
    // No move is tried here. A face that is not steppable is not near vertical either, so the
    // retry below is ruled out and the original hit goes to hit_wall.
    across_hit = hit;
  } else {
    // Off the ground the move is tilted along the face: with nz 0.5 and a move 10 long it rises by
    // 5, and under an overhang with nz -0.5 it sinks by 5. There was no lift, so nothing is
    // lowered later.
    across_hit = sweep_actor(vm, pawn, delta + up(nz * core::vec_length(delta)));
    lowered = false;
  }

  if (across_hit.hit()) {
    // A move 20 long stopped at time 0.5 gives 400 * 0.5 = 200, above 144, so the remaining 10
    // units are retried. Those give at most 100 and cannot be retried again. The depth limit
    // bounds the recursion for longer moves.
    if (std::fabs(across_hit.normal.z) < kVerticalWallZ && depth <= kMaxStepUpDepth &&
        core::vec_dot(delta, delta) * across_hit.time > kRetryThreshold) {
      // Undoes the lift first, since the nested call lifts the pawn by the full height again.
      if (lowered) (void)sweep_actor(vm, pawn, up(-kStepUpHeight));
      step_up(vm, pawn, delta * (1.0f - across_hit.time), across_hit, depth + 1);
      return;
    }
    hit_wall(vm, pawn, across_hit);
    // The HitWall handler may have made the pawn fall; it is then neither slid nor pulled down.
    if (physics_mode(vm, pawn) == kPhysFalling) return;
    const Vec3 wall = normalize_or_zero({across_hit.normal.x, across_hit.normal.y, 0});
    // Takes out the part of the move that runs into the wall. For delta (10,10,0), wall (-1,0,0)
    // and time 0.4 this leaves (0,10,0), scaled by the unused 0.6 to (0,6,0).
    const Vec3 slide = (delta - wall * core::vec_dot(delta, wall)) * (1.0f - across_hit.time);
    if (core::vec_dot(slide, delta) >= 0) {
      const TraceHit slide_hit = sweep_actor(vm, pawn, slide);
      if (slide_hit.hit()) hit_wall(vm, pawn, slide_hit);
    }
  }
  // Asks for the full step height even if a ceiling cut the lift short, and also when the pawn was
  // not lifted at all because the slope was refused.
  if (lowered) (void)sweep_actor(vm, pawn, up(-kStepUpHeight));
  if (depth == 0) log_failed_step(vm, pawn, start, hit, steppable, delta, lifted, across, across_hit);
}

void send_hit_wall(Vm& vm, ObjId actor, Vec3 normal, const TraceHit& hit) {
  // Level geometry is passed to the script as no object, unlike in phys_projectile, which names
  // the level.
  const std::optional<ObjId> wall = hit.kind == kHitActor ? std::optional<ObjId>(hit.actor) : std::nullopt;
  (void)call_event(vm, actor, "HitWall", {script::vector_value(normal), Value::of_object(wall)});
}

void hit_wall(Vm& vm, ObjId pawn, const TraceHit& hit) {
  hit_log(vm, pawn, hit);
  const bool player = is_player_pawn(vm, pawn);
  const bool wall_is_pawn = hit.kind == kHitActor && object_is_a(vm, hit.actor, "Pawn");
  const Vec3 accel = actor_vector(vm, pawn, "Acceleration");
  const bool accelerating = core::vec_dot(accel, accel) > kAcceleratingSq;
  // Pawns are not reported as walls, and a pawn other than the player's reports only while it
  // accelerates.
  if (!wall_is_pawn && (accelerating || player)) send_hit_wall(vm, pawn, hit.normal, hit);
}

void hit_log(Vm& vm, ObjId actor, const TraceHit& hit) {
  // Tested first, so that the flag file is looked up in only one frame out of 30.
  if (world_of(vm).frame_count % kHitLogPeriod != 0) return;
  if (!hit_log_switched_on()) return;
  const std::string blocker = hit.kind == kHitActor ? script::object_name(vm.db, hit.actor) : "the level";
  std::fputs(fmt::format("blocked: {} at {} by {} normal {}\n", script::object_name(vm.db, actor),
                         actor_vector(vm, actor, "Location"), blocker, hit.normal)
                 .c_str(),
             stderr);
}

}  // namespace qv7::world
