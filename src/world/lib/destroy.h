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
// object table; its animation and emitter state are kept, and so are its
// values until release_destroyed_actors. Needs an attached World.
bool destroy_actor(script::Vm& vm, script::ObjId actor);

// Releases the property values of the actors destroyed since the last
// call: their objects stay live with no values, so that a later read
// through a stale reference gives an empty value. Called as each tick
// begins, when no script code runs: code still running on an actor it has
// just destroyed (the usual "Destroy(); ..." of a script) reads its values
// as they were.
void release_destroyed_actors(script::Vm& vm);

}  // namespace qv7::world
