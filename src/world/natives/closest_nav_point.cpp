/*
 * Chooses a navigation point for an AI controller's pawn in one pass over the world's actors. Each
 * point gets a score from its distance and its side relative to the hero, and the pass keeps two
 * results: the best point of all and the best one that a box trace reaches. The reachable one wins
 * even when the other scores better.
 */
#include "world/natives/closest_nav_point.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "script/native_args.h"
#include "script/objects.h"
#include "script/vm.h"
#include "world/collision/collision_trace.h"
#include "world/collision/sweep_tests.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"

namespace qv7::world {
namespace {

using core::Vec3;
using script::ObjId;
using script::Value;

constexpr float kProbeScale = 0.3f;
constexpr float kFarSideFactor = 2.0f;

Vec3 location_of(script::Vm& vm, ObjId actor) { return script::arg_vector(property_ref(vm, actor, "Location")); }

// The unit direction from the pawn toward the player's hero; zero without one.
Vec3 hero_direction(script::Vm& vm, Vec3 pawn_at) {
  // Without a hero the zero direction makes each dot product 0, so no point is doubled.
  const std::optional<ObjId> level_info = existing_object(vm, world_of(vm).level_info);
  if (!level_info) return {};
  const std::optional<ObjId> hero = property_object(vm, *level_info, "PlayerHeroActor");
  if (!hero) return {};
  return normalize_or_zero(location_of(vm, *hero) - pawn_at);
}

}  // namespace

script::NativeResult native_find_closest_nav_point(script::Vm& vm, std::optional<ObjId> self, std::span<Value>) {
  QV7_TRY_VOID(require_world(vm));
  const std::optional<ObjId> controller = existing_object(vm, self);
  if (!controller) return Value::none_object();
  const std::optional<ObjId> pawn = property_object(vm, *controller, "Pawn");
  const std::optional<script::EntryIndex> nav_class = vm.db.find_class_by_name("NavigationPoint");
  if (!pawn || !nav_class) return Value::none_object();

  const Vec3 pawn_at = location_of(vm, *pawn);
  const Vec3 dir = hero_direction(vm, pawn_at);
  const float radius = script::arg_float(property_ref(vm, *pawn, "CollisionRadius"));
  const float height = script::arg_float(property_ref(vm, *pawn, "CollisionHeight"));
  // A pawn of radius 40 and height 80 probes with the extent 12, 12, 24.
  const Vec3 extent{radius * kProbeScale, radius * kProbeScale, height * kProbeScale};

  // Both limits start at the reach and are compared strictly, so a score of exactly 1500 is not
  // taken.
  float near = kNavPointReach;
  float clear = kNavPointReach;
  std::optional<ObjId> fallback;
  std::optional<ObjId> found;
  const std::vector<ObjId> actors = world_of(vm).actors;
  for (ObjId node : actors) {
    const script::ScriptObject& object = vm.db.objects.at(node);
    if (object.destroyed || !object.class_entry || !script::entry_is_a(vm.db, *nav_class, *object.class_entry)) {
      continue;
    }
    const Vec3 node_at = location_of(vm, node);
    const Vec3 d = node_at - pawn_at;
    const float dist = std::sqrt(d.z * d.z + (d.y * d.y + d.x * d.x));
    // A point 800 units away on the far side scores 1600 and drops out; one at right angles to the
    // hero is not doubled.
    const float score = core::vec_dot(dir, d) < 0.0f ? kFarSideFactor * dist : dist;
    if (near > score) fallback = node;
    // The trace runs only for a point that would beat the best reachable one.
    if (clear > score) {
      const TraceHit hit = collision_trace(world_of(vm).collision, pawn_at, node_at, extent, std::nullopt, false);
      // Touching the pawn itself or the node does not count as an obstacle.
      if (!hit.hit() || (hit.kind == kHitActor && (hit.actor == *pawn || hit.actor == node))) {
        found = node;
        clear = score;
      }
    }
    near = std::min(near, score);
  }
  return Value::of_object(found ? found : fallback);
}

}  // namespace qv7::world
