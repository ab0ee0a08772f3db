#include "world/physics/projectile.h"

#include <optional>

#include "core/vec3.h"
#include "script/value.h"
#include "world/collision/actor_readings.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/actor_sweep.h"

namespace qv7::world {

using script::Value;

void phys_projectile(script::Vm& vm, ObjId actor, float seconds) {
  const Vec3 velocity = actor_vector(vm, actor, "Velocity") + actor_vector(vm, actor, "Acceleration") * seconds;
  // Written before the move: a projectile blocked at once keeps it.
  set_property(vm, actor, "Velocity", script::vector_value(velocity));
  const TraceHit hit = sweep_actor(vm, actor, velocity * seconds);
  if (!hit.hit()) return;
  // Level geometry is reported as the level itself.
  const std::optional<ObjId> wall = hit.kind == kHitActor ? std::optional<ObjId>(hit.actor) : world_of(vm).level_info;
  (void)call_event(vm, actor, "HitWall",
                   {script::vector_value(hit.normal), Value::of_object(wall)});
}

}  // namespace qv7::world
