#include "world/physics/model_placement.h"

#include "script/value.h"
#include "world/collision/collision_world.h"
#include "world/collision/mover_model.h"
#include "world/lib/placement.h"
#include "world/lib/property_access.h"
#include "world/lib/world.h"
#include "world/lib/world_access.h"
#include "world/physics/movement_primitives.h"

namespace qv7::world {

void place_owned_mesh_model(script::Vm& vm, ObjId actor) {
  // Read before the model is looked up: the reading may reach script state,
  // never the collision store, but the reference is kept short anyway.
  const core::Mat4 placement = actor_transform(vm, actor);
  for (MeshCollisionModel& model : world_of(vm).collision.mesh_models) {
    if (model.owner != actor) continue;
    transform_mesh_bounds(model, placement);
    return;
  }
}

void pose_actor(script::Vm& vm, ObjId actor, Vec3 location, const script::Rotator& rotation) {
  set_actor_location(vm, actor, location);
  set_property(vm, actor, "Rotation", script::rotator_value(rotation));
  place_owned_mesh_model(vm, actor);
}

}  // namespace qv7::world
