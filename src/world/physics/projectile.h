#pragma once
// Ballistic flight under the actor's own Acceleration; a blocked flight
// tells the script through HitWall, whose handler decides what follows.
// Needs an attached World.

#include "script/ids.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

void phys_projectile(script::Vm& vm, script::ObjId actor, float seconds);

}  // namespace qv7::world
