#pragma once
// Taking an actor out of the running level.

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Destroys the actor: true when this call destroyed it or it was destroyed
// already (or is being destroyed by an outer call); false when its bStatic
// or bNoDelete is truthy, in which case nothing changes and no event is
// sent. Destruction sends Destroyed while the actor is still fully part of
// the level, takes it out of the touch bookkeeping, flags its object
// destroyed, makes traces pass through it, and drops it from the actor
// list, the timers and the latent waits. The object itself stays in the
// object table; its values, animation and emitter state are kept.
// Needs an attached World.
bool destroy_actor(script::Vm& vm, script::ObjId actor);

}  // namespace qv7::world
