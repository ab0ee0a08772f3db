#include "world/physics/wall_mount.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "core/debug_text.h"
#include "core/env.h"
#include "core/float_text.h"
#include "core/vec3_text.h"
#include "script/objects.h"
#include "script/value.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "script/vm_access.h"
#include "world/actors/actor_shapes.h"
#include "world/actors/pawn_queries.h"
#include "world/collision/actor_collision.h"
#include "world/collision/collision_trace.h"
#include "world/collision/sweep_tests.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/movement_primitives.h"
#include "world/physics/physics_dispatch.h"

namespace qv7::world {

using script::Value;
using script::Vm;

namespace {

// A diagnostic switch, read once (core/env.h).
constinit core::CachedSwitch mount_debug_switch{"QV7_MOUNT_DEBUG"};

// A hit normal counts as a wall strictly inside this z window.
constexpr float kWallNormalZMin = -0.1f;
constexpr float kWallNormalZMax = 0.17f;
// Below this |normal z| a surface that is no wall is still worth the
// player's not-upright line; floors and ceilings are not.
constexpr float kUprightReportLimit = 0.9f;
// The rise a walking pawn needs when its MaxStepHeight gives none.
constexpr float kDefaultMinRise = 24.0f;
// The downward sweeps start this many collision radii further into the wall.
constexpr int kSweepOffsets = 5;
// The ledge top stands this far above the downward sweep's stop.
constexpr float kLedgeClearance = 2.0f;
// A later walkable top replaces the chosen one only when higher than this.
constexpr float kHigherTopMargin = 1.0f;
// last_ledge_probe's pass: which sweep found the candidate.
constexpr std::uint32_t kTracePass = 0;
constexpr std::uint32_t kShapePass = 1;

// The run-long records. The world runs on one thread, so module state is
// enough.
LedgeProbe g_last_ledge_probe;
std::string g_mount_line_memo;

const char* mount_flag_word(bool value) { return value ? "true" : "false"; }

float number_property(Vm& vm, ObjId actor, script::NameText name) {
  return script::arg_float(property_ref(vm, actor, name));
}

// The three components with two decimals each, comma separated.
std::string normal_fixed2(Vec3 n) {
  return fmt::format("{},{},{}", core::float_fixed(n.x, 2), core::float_fixed(n.y, 2), core::float_fixed(n.z, 2));
}

// One of the two sweeps a pass makes: the collision trace, or the pawn
// shapes alone.
struct MountSweeper {
  const CollisionWorld& world;
  ObjId actor;
  Vec3 extent;
  std::uint32_t pass;

  TraceHit sweep(Vec3 from, Vec3 to) const {
    if (pass == kTracePass) return collision_trace(world, from, to, extent, std::nullopt, false);
    return mount_box_probe(world, from, to, extent, actor);
  }

  // The downward sweep from top to bottom, when it stops high enough and
  // the pawn can rise straight up to the ledge top and then move across
  // over it.
  std::optional<TraceHit> candidate(Vec3 location, Vec3 top, Vec3 bottom, float min_rise) const {
    const TraceHit down = sweep(top, bottom);
    if (!down.hit() || !(down.location.z - location.z >= min_rise)) return std::nullopt;
    const float z = down.location.z + kLedgeClearance;
    const Vec3 raised{location.x, location.y, z};
    if (sweep(location, raised).hit()) return std::nullopt;
    if (sweep(raised, Vec3{down.location.x, down.location.y, z}).hit()) return std::nullopt;
    return down;
  }
};

}  // namespace

const LedgeProbe& last_ledge_probe() { return g_last_ledge_probe; }

void reset_mount_records() {
  g_last_ledge_probe = LedgeProbe{};
  g_mount_line_memo.clear();
}

void mount_debug_log(Vm& vm, std::string line) {
  if (line == g_mount_line_memo) return;
  g_mount_line_memo = line;
  script::push_script_log_uncapped(vm, std::move(line));
}

TraceHit mount_box_probe(const CollisionWorld& world, Vec3 start, Vec3 end, Vec3 extent, std::optional<ObjId> skip) {
  TraceHit best;
  for (const ActorShape& shape : world.actor_shapes) {
    if (!shape.is_pawn || shape.actor == skip) continue;
    const TraceHit hit = shape_sweep(shape, start, end, extent);
    if (hit.hit() && (!best.hit() || hit.time < best.time)) best = hit;
  }
  return best;
}

MountProbe probe_mount_wall(Vm& vm, ObjId actor, const TraceHit& hit) {
  const Vec3 n = hit.normal;
  float reach = number_property(vm, actor, "MaxMountHeight");
  const bool debug = mount_debug_switch.present() && is_player_pawn(vm, actor);
  const bool player = special_pawn_class(vm, actor);

  if (reach <= 0.0f || n.z <= kWallNormalZMin || n.z >= kWallNormalZMax) {
    if (debug) {
      std::fputs(fmt::format("mount: not a wall (normal {}, max height {})\n", n, core::float_plain(reach)).c_str(),
                 stderr);
    }
    if (player && std::fabs(n.z) < kUprightReportLimit) {
      mount_debug_log(vm, fmt::format("mount: not an upright wall (normal {}, MaxMountHeight {})", normal_fixed2(n),
                                      core::float_plain(reach)));
    }
    return {};
  }

  const Vec3 facing = rotator_value_direction(property_ref(vm, actor, "Rotation"));
  if (core::vec_dot(facing, n) >= 0.0f) {
    if (debug) std::fputs(fmt::format("mount: wall {} does not face the pawn\n", n).c_str(), stderr);
    if (player) mount_debug_log(vm, fmt::format("mount: wall ({}) does not face the pawn", normal_fixed2(n)));
    return {};
  }

  const Vec3 extent = collision_size(vm, actor);
  const float radius = extent.x;
  const float height = extent.z;
  if (hit.kind == kHitActor && script::arg_bool(property_ref(vm, actor, "bUseStaticMeshSizeForMount"))) {
    if (const std::optional<float> mesh_half_height = static_mesh_collision(vm, hit.actor)) {
      reach = *mesh_half_height + height;
    }
  }

  const Vec3 location = get_float_vector_property(vm, actor, "Location");
  float min_rise = 0.0f;
  // A falling pawn climbs at any rise.
  if (physics_mode(vm, actor) != kPhysFalling) {
    const float step_height = number_property(vm, actor, "MaxStepHeight");
    min_rise = step_height > 0.0f ? step_height : kDefaultMinRise;
  }

  g_last_ledge_probe = LedgeProbe{};
  const Vec3 into_wall = -normalize_or_zero(Vec3{n.x, n.y, 0.0f});
  const CollisionWorld& world = world_of(vm).collision;
  const std::array<MountSweeper, 2> passes{MountSweeper{world, actor, extent, kTracePass},
                                           MountSweeper{world, actor, extent, kShapePass}};

  std::optional<Vec3> fallback;
  std::optional<Vec3> chosen;
  for (int i = 0; i < kSweepOffsets; ++i) {
    const float offset = static_cast<float>(i) * radius;
    const float top_reach = 2.0f * radius + n.z * reach + offset;
    const float bottom_reach = 2.0f * radius + offset;
    const Vec3 top{location.x + top_reach * into_wall.x, location.y + top_reach * into_wall.y, location.z + reach};
    const Vec3 bottom{location.x + bottom_reach * into_wall.x, location.y + bottom_reach * into_wall.y, location.z};

    for (const MountSweeper& pass : passes) {
      const std::optional<TraceHit> found = pass.candidate(location, top, bottom, min_rise);
      if (!found) continue;
      const Vec3 ledge_top{found->location.x, found->location.y, found->location.z + kLedgeClearance};
      if (!fallback) {
        g_last_ledge_probe =
            LedgeProbe{found->kind, found->actor, found->location, found->normal, found->time, top, pass.pass};
        fallback = ledge_top;
      }
      if (found->normal.z >= kWalkableNormalZ && (!chosen || ledge_top.z - chosen->z > kHigherTopMargin)) {
        chosen = ledge_top;
      }
      break;  // the shape pass runs only when the trace pass gave nothing
    }
    if (i == 0 && chosen) break;
  }

  if (chosen) return MountProbe{1, *chosen};
  if (fallback) return MountProbe{1, *fallback};
  if (player) {
    const std::string on = hit.kind == kHitActor ? script::object_name(vm.db, hit.actor) : std::string("the level");
    mount_debug_log(vm, fmt::format("mount: no ledge found on {} (reach {}, min rise {})", on, core::float_plain(reach),
                                    core::float_plain(min_rise)));
  }
  return {};
}

namespace {

// The description of the latest search's first candidate for the climb's
// line; empty when there was none.
std::string ledge_probe_text(Vm& vm) {
  const LedgeProbe& probe = g_last_ledge_probe;
  if (probe.kind == kHitNothing) return {};
  const std::string on = probe.kind == kHitActor
                             ? fmt::format("Some({})", core::quoted(script::object_name(vm.db, probe.actor)))
                             : std::string("None");
  return fmt::format("drop from {} landed at {} time {} normal ({}) on {} pass {}", probe.start, probe.location,
                     core::float_fixed(probe.time, 3), normal_fixed2(probe.normal), on, probe.pass);
}

}  // namespace

bool try_mount_ledge(Vm& vm, ObjId actor, const TraceHit& hit) {
  const MountProbe probe = probe_mount_wall(vm, actor, hit);
  if (!probe.found) return false;
  const Vec3 location = get_float_vector_property(vm, actor, "Location");
  const std::optional<ObjId> owner = hit.kind == kHitActor ? std::optional<ObjId>(hit.actor) : world_of(vm).level_info;
  const Vec3 rise = probe.location - location;
  const bool accepted = script::arg_bool(
      call_event(vm, actor, "Mount", {script::vector_value(rise), Value::of_object(owner)}));

  // The event may have run any script: look the World up again.
  if (!is_player_pawn(vm, actor)) return accepted;
  if (accepted) world_of(vm).pending_mount = PendingMount{actor, probe.location, kMountRecorded};
  const std::string owner_name = owner ? script::object_name(vm.db, *owner) : std::string();
  const bool mountable = owner && script::arg_bool(property_ref(vm, *owner, "bIsMountable"));
  mount_debug_log(vm, fmt::format("mount: ledge {} up on {} (bIsMountable {}) from {} -> script {} [{}]",
                                  core::float_plain(rise.z), owner_name, mount_flag_word(mountable), location,
                                  accepted ? "took it" : "refused", ledge_probe_text(vm)));
  return accepted;
}

}  // namespace qv7::world
