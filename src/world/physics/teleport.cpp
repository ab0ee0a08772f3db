#include "world/physics/teleport.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <vector>

#include "core/env.h"
#include "core/vec3_text.h"
#include "script/objects.h"
#include "script/value.h"
#include "script/value_readers.h"
#include "script/vm.h"
#include "world/actors/bases.h"
#include "world/actors/touching.h"
#include "world/collision/actor_readings.h"
#include "world/collision/collision_trace.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/find_floor.h"
#include "world/physics/movement_primitives.h"
#include "world/physics/physics_dispatch.h"

namespace qv7::world {

using script::Value;
using script::Vm;

namespace {

// A diagnostic switch, read once (core/env.h).
constinit core::CachedSwitch far_debug_switch{"QV7_FAR_DEBUG"};

// The footprint test takes the box this thin.
constexpr float kFootprintHalfHeight = 1.0f;
// A spot found by the downward search leaves this gap under the box.
constexpr float kFloorClearance = 2.0f;
// The corner boxes stand this far out, at this size, relative to the box.
constexpr float kCornerOffset = 0.55f;
constexpr float kCornerHalfSize = 0.5f;
// The way back from the corners overshoots the destination by this share.
constexpr float kCornerOvershoot = 0.2f;

// drop_to_floor: the floor that counts as found in place, and the lifts.
constexpr float kDropFloorDistance = 50.0f;
constexpr float kDropLifts[] = {4.0f, 8.0f, 16.0f, 24.0f};
constexpr float kDropLiftReach = 2.0f;

const char* truth_word(bool value) { return value ? "true" : "false"; }

TraceHit geometry_trace(const CollisionWorld& world, Vec3 from, Vec3 to, Vec3 extent) {
  return collision_trace(world, from, to, extent, std::nullopt, false);
}

// The sweep's stop when it met something, else where it started out to go.
Vec3 swept_to(const CollisionWorld& world, Vec3 from, Vec3 to, Vec3 extent, Vec3 otherwise) {
  const TraceHit hit = geometry_trace(world, from, to, extent);
  return hit.hit() ? hit.location : otherwise;
}

// The box fits at its centre's height but not where it stands: search up
// or down for the surface it sinks into or hangs under.
std::optional<Vec3> vertical_search(const CollisionWorld& world, Vec3 extent, Vec3 flat, Vec3 p) {
  const float h = extent.z;
  const auto free = [&](Vec3 at) { return !overlap_test(world, at, extent); };
  const TraceHit down = geometry_trace(world, p, p - Vec3{0, 0, 2 * h}, flat);
  if (!down.hit()) {
    const Vec3 s = p - Vec3{0, 0, h};
    if (!free(s)) return std::nullopt;
    return swept_to(world, s, p, extent, s);
  }
  const float t = down.time;
  const Vec3 s = p + Vec3{0, 0, h - 2 * h * t + (kFloorClearance - kFootprintHalfHeight)};
  if (free(s)) {
    if (t <= 0.5f) return s;
    return swept_to(world, s, s + Vec3{0, 0, h}, extent, s);
  }
  const Vec3 beside = s + Vec3{down.normal.x, down.normal.y, 0} * extent.x;
  if (free(beside)) return beside;
  return std::nullopt;
}

// The footprint itself collides: step toward the free corners, then sweep
// back toward the destination until the box touches what was in the way.
std::optional<Vec3> corner_search(const CollisionWorld& world, Vec3 extent, Vec3 p) {
  const float ox = kCornerOffset * extent.x;
  const float oy = kCornerOffset * extent.y;
  const Vec3 half{kCornerHalfSize * extent.x, kCornerHalfSize * extent.y, kFootprintHalfHeight};
  const std::array<Vec3, 4> corners = {Vec3{-ox, -oy, 0}, Vec3{-ox, oy, 0}, Vec3{ox, -oy, 0}, Vec3{ox, oy, 0}};

  Vec3 q = p;
  Vec3 last_free;
  int count = 0;
  for (const Vec3& corner : corners) {
    if (overlap_test(world, p + corner, half)) continue;
    q = q + corner;
    last_free = corner;
    if (++count == 2) break;
  }
  if (count == 0) return std::nullopt;
  if (count == 1) q = p + last_free * 2.0f;

  if (geometry_trace(world, p, q, Vec3{}).hit()) return std::nullopt;
  if (overlap_test(world, q, extent)) return std::nullopt;
  return swept_to(world, q, p + (p - q) * kCornerOvershoot, extent, q);
}

// A rider hung on a bone is the attachment code's to place; a rider whose
// bone is None or has no text stands on the actor.
bool rides_on_bone(Vm& vm, ObjId rider) {
  const Value& bone = property_ref(vm, rider, "AttachmentBone");
  if (!bone.is(script::ValueTag::Name) || bone.as_name() == script::kNoneName) return false;
  return !vm.db.name_text_or_bad(bone.as_name()).empty();
}

}  // namespace

std::optional<Vec3> find_free_spot(const CollisionWorld& world, Vec3 extent, Vec3 destination) {
  if (!overlap_test(world, destination, extent)) return destination;
  if (extent == Vec3{}) return std::nullopt;
  const Vec3 flat{extent.x, extent.y, kFootprintHalfHeight};
  if (!overlap_test(world, destination, flat)) return vertical_search(world, extent, flat, destination);
  return corner_search(world, extent, destination);
}

bool far_move_actor(Vm& vm, ObjId actor, Vec3 destination, bool test_only, bool keep_base) {
  if (actor_truth(vm, actor, "bStatic")) return false;
  const Vec3 from = actor_vector(vm, actor, "Location");
  if (test_only && from == destination) return true;

  const bool collide_world = actor_truth(vm, actor, "bCollideWorld");
  const Vec3 extent = collision_size(vm, actor);
  if (far_debug_switch.present()) {
    const bool overlaps = overlap_test(world_of(vm).collision, destination, extent);
    std::fputs(fmt::format("far_move {} to {} collideworld {} ext {} overlaps {}\n",
                           script::object_name(vm.db, actor), destination, truth_word(collide_world), extent,
                           truth_word(overlaps))
                   .c_str(),
               stderr);
  }
  Vec3 to = destination;
  if (collide_world) {
    const std::optional<Vec3> spot = find_free_spot(world_of(vm).collision, extent, destination);
    if (!spot) return false;
    to = *spot;
  }
  if (test_only) return true;

  set_property(vm, actor, "bJustTeleported", Value::of_bool(true));
  if (!keep_base) set_actor_base(vm, actor, std::nullopt, true);

  std::vector<ObjId> riders = based_actors(vm, actor);
  std::erase_if(riders, [&](ObjId rider) { return rides_on_bone(vm, rider); });
  const Vec3 offset = to - from;
  for (const ObjId rider : riders) {
    // An earlier rider's touch events may have destroyed this one.
    if (vm.db.objects.at(rider).destroyed) continue;
    set_actor_location(vm, rider, actor_vector(vm, rider, "Location") + offset);
    move_actor_and_touch(vm, rider);
  }
  set_actor_location(vm, actor, to);
  move_actor_and_touch(vm, actor);
  return true;
}

void drop_to_floor(Vm& vm, ObjId pawn) {
  if (physics_mode(vm, pawn) != kPhysWalking) return;
  if (!actor_object(vm, pawn, "Controller")) return;
  if (find_floor(vm, pawn, kDropFloorDistance).hit()) return;
  const Vec3 at = actor_vector(vm, pawn, "Location");
  for (const float lift : kDropLifts) {
    set_actor_location(vm, pawn, at + Vec3{0, 0, lift});
    const TraceHit floor = find_floor(vm, pawn, lift + kDropLiftReach);
    if (floor.hit()) {
      set_actor_location(vm, pawn, floor.location);
      return;
    }
  }
  set_actor_location(vm, pawn, at);
}

}  // namespace qv7::world
