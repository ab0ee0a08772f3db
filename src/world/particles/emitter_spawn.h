#pragma once
// A spawned Emitter actor's own copies of its class's sub-emitter objects.

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Replaces the actor's Emitters array with fresh copies of the sub-emitter
// objects it lists, once per actor and World, so that killing or triggering
// this actor leaves the class's shared templates alone. Actors placed in a
// level own their sub-emitters already and are left as they are; an actor
// without an Emitters array is tried again on the next call. Logs
// "emitter copy failed for ..." per element that cannot be copied (it stays
// shared) and "emitter spawned: <name> with <n> emitters". Needs an
// attached World.
void spawn_emitter_instance(script::Vm& vm, script::ObjId actor);

}  // namespace qv7::world
