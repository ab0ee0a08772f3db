#pragma once
// Taking an actor out of the touch bookkeeping.

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Every actor recorded as touching `actor` and not destroyed receives
// UnTouch with it and loses it from its Touching array, and the actor's
// touch-grid entries go. Until the touch bookkeeping exists nothing is
// recorded, so there is nothing to undo.
void remove_actor_touching(script::Vm& vm, script::ObjId actor);

}  // namespace qv7::world
