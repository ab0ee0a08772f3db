#pragma once
// Keeping an actor's mover collision model where the actor stands: an actor
// that owns one (a mover, a spinning platform) re-places it after every
// change of its Location or Rotation.

#include "core/vec3.h"
#include "script/ids.h"
#include "script/value_readers.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Re-places the first collision model the actor owns by the actor's current
// Location and Rotation; nothing when it owns none. Needs an attached World.
void place_owned_mesh_model(script::Vm& vm, script::ObjId actor);

// Writes Location and Rotation (as a vector and a rotator) and re-places the
// actor's model.
void pose_actor(script::Vm& vm, script::ObjId actor, core::Vec3 location, const script::Rotator& rotation);

}  // namespace qv7::world
