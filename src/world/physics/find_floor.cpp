#include "world/physics/find_floor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/env.h"
#include "core/float_text.h"
#include "core/vec3_text.h"
#include "world/actors/pawn_queries.h"
#include "world/collision/actor_readings.h"
#include "world/lib/name_match.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/actor_trace.h"
#include "world/physics/movement_primitives.h"

namespace qv7::world {

using script::Vm;

namespace {

// A diagnostic switch, read once (core/env.h).
constinit core::CachedSwitch floor_debug_switch{"QV7_FLOOR_DEBUG"};

// The first trace is never thinner than this, so that a tiny radius still
// finds ledges its centre line would miss.
constexpr float kMinFloorRadius = 1.0f;
// How much thinner the retries beside a wall are, in order.
constexpr float kNarrowerBy[] = {2.0f, 5.0f};
// How far above the actor the lifted retries start, in order.
constexpr float kFloorLifts[] = {1.0f, 2.0f, 4.0f, 5.0f};
// A face this close to vertical met under the cylinder is taken for level
// floor: the cylinder rests on its top edge.
constexpr float kVerticalFaceZ = 0.1f;

// A contact at the very start with something that is not a floor.
bool unresolved(const TraceHit& hit) { return hit.time <= 0 && hit.normal.z < kWalkableNormalZ; }

Vec3 narrower(Vec3 extent, float by) {
  return {std::max(extent.x - by, kMinFloorRadius), std::max(extent.y - by, kMinFloorRadius), extent.z};
}

std::string retry_text(const TraceHit& hit) {
  if (!hit.hit()) return "None";
  return fmt::format("Some(({}, {}, {}))", core::float_debug(hit.time), core::vec3_debug(hit.normal),
                     core::vec3_debug(hit.location));
}

}  // namespace

TraceHit find_floor(Vm& vm, ObjId actor, float dist) {
  const Vec3 extent = collision_size(vm, actor);
  const Vec3 at = actor_vector(vm, actor, "Location");
  const TraceOptions options = column_options(special_pawn_class(vm, actor));
  const bool debug = name_ends_with(floor_debug_switch.text(), vm, actor);
  const Vec3 below = at - Vec3{0, 0, dist};
  const auto trace = [&](Vec3 from, Vec3 with_extent) {
    return trace_for_actor(world_of(vm).collision, options, actor, from, below, with_extent);
  };

  TraceHit hit = trace(at, narrower(extent, 0.0f));
  if (!hit.hit()) return {};
  for (const float by : kNarrowerBy) {
    if (!unresolved(hit)) break;
    hit = trace(at, narrower(extent, by));
    if (!hit.hit()) return {};
  }

  if (unresolved(hit)) {
    for (const float lift : kFloorLifts) {
      const TraceHit lifted = trace(at + Vec3{0, 0, lift}, extent);
      if (debug) {
        std::fputs(fmt::format("floor retry: frame {} at {} lift {} -> {}\n", world_of(vm).frame_count, at,
                               core::float_plain(lift), retry_text(lifted))
                       .c_str(),
                   stderr);
      }
      if (!lifted.hit() || unresolved(lifted)) continue;
      hit.kind = lifted.kind;
      hit.actor = lifted.actor;
      hit.location = lifted.location;
      hit.time = std::max((lifted.time * (dist + lift) - lift) / dist, 0.0f);
      const bool vertical_face =
          lifted.normal.z < kWalkableNormalZ && std::fabs(lifted.normal.z) < kVerticalFaceZ;
      hit.normal = vertical_face ? Vec3{0, 0, 1} : lifted.normal;
      break;
    }
  }

  const Vec3 surface = ground_probe(vm, actor, hit, at, dist);
  if (debug) {
    std::fputs(fmt::format("floor result: frame {} hit time {} normal {} -> surface normal {}\n",
                           world_of(vm).frame_count, core::float_plain(hit.time), hit.normal, surface)
                   .c_str(),
               stderr);
  }
  if (!(surface.z >= kWalkableNormalZ)) return {};
  hit.normal = surface;
  return hit;
}

}  // namespace qv7::world
