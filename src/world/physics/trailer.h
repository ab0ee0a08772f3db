#pragma once
// Effects glued to their Owner: each step the trailer takes the owner's
// location (shifted for sprites) and, unless it keeps its own, a rotation
// copied from the owner or facing against the owner's motion. No collision
// and no events.

#include "core/vec3.h"
#include "script/ids.h"
#include "script/value.h"

namespace qv7::script {
class Vm;
}

namespace qv7::world {

// The rotator (pitch, yaw, 0) facing along `direction`, each angle rounded
// to the nearest unit and taken modulo 65536, as three Int values.
script::Value rotator_from_direction(core::Vec3 direction);

// The trailer's step; the step length plays no part.
void phys_trailer(script::Vm& vm, script::ObjId actor);

}  // namespace qv7::world
