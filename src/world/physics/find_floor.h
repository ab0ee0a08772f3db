#pragma once
// The walkable floor under an actor: its collision cylinder traced straight
// down, with the work-arounds for the two ways that trace fails beside walls
// and ledges (a wall touched at the very start, an edge under the rim that
// reports a steep normal). Needs an attached World; writes no property.

#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The floor within `dist` below the actor: the hit (time as a fraction of
// `dist`, measured from the actor's Location) with the walkable surface's
// normal, or a hit of nothing when there is no walkable floor there.
// QV7_FLOOR_DEBUG (an object-name suffix) writes the retries and the
// result to standard error.
TraceHit find_floor(script::Vm& vm, ObjId actor, float dist);

}  // namespace qv7::world
