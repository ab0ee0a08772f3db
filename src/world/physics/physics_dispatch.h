#pragma once
// One physics step of an actor in its physics mode.

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// Moves the actor by its physics mode for `seconds`. Not built yet: every
// actor stays where it is.
void dispatch_physics(script::Vm& vm, script::ObjId actor, float seconds);

}  // namespace qv7::world
