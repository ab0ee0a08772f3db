#include "world/physics/actor_trace.h"

#include <algorithm>

#include "world/collision/collision_trace.h"

namespace qv7::world {

namespace {
// A shrunk extent stays a cylinder: a zero component would turn it into a
// line, which meets geometry in a different way.
constexpr float kMinShrunkComponent = 0.5f;
}  // namespace

TraceHit trace_for_actor(CollisionWorld& world, TraceOptions options, ObjId actor, Vec3 start, Vec3 end,
                         Vec3 extent) {
  const TraceOptionsScope scope(world, options);
  return collision_trace(world, start, end, extent, actor, true);
}

Vec3 shrink_extent(Vec3 extent, float amount) {
  return {std::max(extent.x - amount, kMinShrunkComponent), std::max(extent.y - amount, kMinShrunkComponent),
          std::max(extent.z - amount, kMinShrunkComponent)};
}

}  // namespace qv7::world
