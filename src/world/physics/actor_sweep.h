#pragma once
// Moving an actor through the level: its collision cylinder swept along a
// delta, stopped at the first blocking contact, with the care that keeps
// actors from sticking (a contact at the very start re-examined with
// slightly smaller cylinders, a surface being left stepped off, an embedded
// actor pushed out to a free spot), and the Bump events of an actor-on-actor
// contact. Needs an attached World.

#include "core/vec3.h"
#include "script/ids.h"
#include "world/collision/collision_world.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Moves the actor by `delta` until something blocks it and writes its new
// Location (unless the delta is negligible). Nothing hit: it travelled the
// whole delta. Otherwise it stands touching the blocking surface and the
// time is the fraction of `delta` travelled. The actor's Owner stays the
// collision world's shape_skip_owner afterwards.
TraceHit sweep_actor(script::Vm& vm, ObjId actor, Vec3 delta);

// Tells `receiver` that `other` bumped into it: a pawn's controller hears it
// first (NotifyBump) and may consume it by answering true; otherwise the
// receiver's Bump. Nothing when either has been destroyed.
void notify_bump(script::Vm& vm, ObjId receiver, ObjId other);

}  // namespace qv7::world
